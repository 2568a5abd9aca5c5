/*
 * Answers event_data from one global id, ignoring instance and index.
 */
#include "runtime/event_data.h"

#include "runtime/rvalue.h"

int32_t g_EventDataMap = -1;

bool GV_EventData(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_EventDataMap);
    return true;
}
