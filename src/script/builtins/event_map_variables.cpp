// The read-only variables that name the ds map of the event being delivered.
#include "runtime/state/async_load.h"
#include "runtime/state/event_data.h"
#include "runtime/values/rvalue.h"
#include "script/builtins/script_variables.h"

bool GV_AsyncLoad(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_AsyncLoadMap);
    return true;
}

bool GV_EventData(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_EventDataMap);
    return true;
}
