// The value that names an instance: kind ref, the instance id in the low 32 bits and 0x7FF80000 in the
// high 32 bits.
#pragma once

#include <cstdint>

struct RValue;

// result (released first) := the reference of the id (-4 for none, -1 or -4 for a failed creation).
void Instance_SetRef(RValue* result, int32_t id);
