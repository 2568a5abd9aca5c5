// Conversions and answers shared by the game-wide variables.
#pragma once

#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The nearest integer of the value's number, ties to even.
inline int32_t GameVarNearest(const RValue* value) {
    return Double_ToInt32(std::nearbyint(RValue_ToReal(value)));
}
// Truth of the game-wide flags: the nearest integer above 0.5.
inline bool GameVarTruth(const RValue* value) {
    return std::nearbyint(RValue_ToReal(value)) > 0.5;
}
// The value's payload read as a double whatever its kind (a number's own value).
inline double GameVarRaw(const RValue* value) {
    double raw;
    std::memcpy(&raw, value, sizeof raw);
    return raw;
}
inline bool GameVarAnswer(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}
// Element n of an array variable of that length: element 0 for an index not below it.
inline int32_t GameVarSlot(int32_t index, int32_t length) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(length) ? index : 0;
}
