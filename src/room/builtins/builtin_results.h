// Results that the room and camera built-ins answer with.
#pragma once

#include <cstdint>

struct RValue;

// The engine's instance reference: the id sign-extended, with the tag 0x7ff8 in the top 16 bits.
void Room_SetInstanceRef(RValue* result, int32_t id);
// A new array of count numbers.
void Room_SetNumberArray(RValue* result, const double* numbers, int32_t count);
