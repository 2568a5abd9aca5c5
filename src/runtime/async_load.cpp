/*
 * Hands g_AsyncLoadMap to scripts as a real number, -1 included, and always reports success.
 */
#include "runtime/async_load.h"

#include "runtime/rvalue.h"

int32_t g_AsyncLoadMap = -1;

bool GV_AsyncLoad(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_AsyncLoadMap);
    return true;
}
