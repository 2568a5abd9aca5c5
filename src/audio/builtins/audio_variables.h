// The audio system's built-in variables.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// audio_bus_main (read-only): the registry's main bus as an object value; undefined without a registry.
bool GV_AudioBusMain(QXObjectBase* self, int32_t arrayIndex, RValue* out);
