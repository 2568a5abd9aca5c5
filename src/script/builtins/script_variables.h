// The script layer's built-in variables: the arguments of the running code and the constants, in blocks
// that the registration of the built-in variable lists calls in order, and the getters of async_load and
// event_data. A getter ignores self. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// argument_relative, argument, argument0 .. argument15, argument_count.
void GameVariables_RegisterArguments();
// debug_mode, pointer_invalid, pointer_null, undefined, NaN, infinity.
void GameVariables_RegisterConstants();

// async_load and event_data (runtime/state/async_load.h, runtime/state/event_data.h): the map id as a number.
bool GV_AsyncLoad(QXObjectBase* self, int32_t arrayIndex, RValue* out);
bool GV_EventData(QXObjectBase* self, int32_t arrayIndex, RValue* out);
