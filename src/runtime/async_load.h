// The read-only built-in variable async_load: the id of the ds_map that describes the asynchronous
// result being delivered, -1 outside asynchronous events. The asynchronous queue sets it around each
// event; the shut-down of the data structures sets it back to -1. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

extern int32_t g_AsyncLoadMap;

// The getter of async_load: the map id as a number.
bool GV_AsyncLoad(QXObjectBase* self, int32_t arrayIndex, RValue* out);
