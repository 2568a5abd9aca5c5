// Plane and space geometry. Everything but the plain dot products reads its arguments as 32-bit
// floats and computes in single precision; the result is widened to a real.
#include "builtins/math/math_builtins.h"
#include "builtins/math/math_functions.h"

#include <cmath>

namespace {

constexpr float kPiF = 3.1415927f;

// Drops a small excess beyond a whole number, measured towards zero: 3.00001 becomes 3 and -3.00001
// becomes -3, while 2.99999 stays.
float SnapToWhole(float v) {
    float whole;
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < 0.0001f ? whole : v;
}

float Radians(float degrees) {
    return degrees * kPiF / 180.0f;
}

float Length2(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float Length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

void SetFloat(RValue* result, float value) {
    RValue_SetReal(result, static_cast<double>(value));
}

} // namespace

// In [0, 360); due right gives -0.0.
float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0) {
        if (dy > 0) return 270.0f;
        return dy < 0 ? 90.0f : 0.0f;
    }
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    return a <= 0 ? -a : 360.0f - a;
}

float Math_LengthDirX(float length, float direction) {
    return SnapToWhole(std::cos(Radians(direction)) * length);
}

float Math_LengthDirY(float length, float direction) {
    return SnapToWhole(-(std::sin(Radians(direction)) * length));
}

namespace mathfn {

void PointDistance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    SetFloat(result, Length2(y2 - y1, x2 - x1));
}

void PointDirection(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    SetFloat(result, Math_PointDirection(x1, y1, x2, y2));
}

void LengthDirX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float length = Arg_GetFloat(args, 0), direction = Arg_GetFloat(args, 1);
    SetFloat(result, Math_LengthDirX(length, direction));
}

void LengthDirY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float length = Arg_GetFloat(args, 0), direction = Arg_GetFloat(args, 1);
    SetFloat(result, Math_LengthDirY(length, direction));
}

void PointDistance3d(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
    const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
    SetFloat(result, Length3(y2 - y1, x2 - x1, z2 - z1));
}

// In double precision.
void DotProduct(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double x1 = Arg_GetReal(args, 0), y1 = Arg_GetReal(args, 1);
    const double x2 = Arg_GetReal(args, 2), y2 = Arg_GetReal(args, 3);
    RValue_SetReal(result, y2 * y1 + x2 * x1);
}

void DotProduct3d(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double x1 = Arg_GetReal(args, 0), y1 = Arg_GetReal(args, 1), z1 = Arg_GetReal(args, 2);
    const double x2 = Arg_GetReal(args, 3), y2 = Arg_GetReal(args, 4), z2 = Arg_GetReal(args, 5);
    RValue_SetReal(result, z2 * z1 + (y2 * y1 + x2 * x1));
}

// A zero-length vector divides by zero (NaN or infinity), without an error.
void DotProductNormalised(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    SetFloat(result, (x2 * x1 + y2 * y1) / (Length2(x2, y2) * Length2(x1, y1)));
}

void DotProduct3dNormalised(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
    const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
    SetFloat(result, (x2 * x1 + y2 * y1 + z2 * z1) / (Length3(x2, y2, z2) * Length3(x1, y1, z1)));
}

// The signed turn from b to a in [-180, 180), positive counter-clockwise. Registered with one
// argument (the count that games bind), it takes two.
void AngleDifference(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 2)) return;
    const float a = Arg_GetFloat(args, 0), b = Arg_GetFloat(args, 1);
    SetFloat(result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

} // namespace mathfn
