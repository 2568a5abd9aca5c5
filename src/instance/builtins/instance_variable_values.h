// Conversions shared by the getters and setters of the built-in instance variables: a value's
// number (RValue_ToReal for any kind), its nearest integer (ties to even) and the two truth rules.
#pragma once

#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"

#include <cmath>
#include <cstdint>

class CInstance;
class QXObjectBase;

inline double VarNumber(const RValue* value) {
    return RValue_ToReal(value);
}
// The number narrowed to single precision, held to the float range (Double_ToFloat).
inline float VarFloat(const RValue* value) {
    return Double_ToFloat(VarNumber(value));
}

// The value narrowed to single precision, then to the nearest integer.
inline int32_t VarNearest(const RValue* value) {
    return Double_ToInt32(std::nearbyint(VarFloat(value)));
}

// Flags written as solid, visible and persistent: the nearest integer is not 0.
inline bool VarTruthNonZero(const RValue* value) {
    return VarNearest(value) != 0;
}

// Flags written as timeline_running and the game-wide flags: the nearest integer is above 0.5.
inline bool VarTruthAboveHalf(const RValue* value) {
    return std::nearbyint(VarNumber(value)) > 0.5;
}

inline bool VarAnswer(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}
