// Trigonometry in radians, and in degrees for the built-ins whose names begin with d.
#include "builtins/math/math_builtins.h"
#include "builtins/math/math_functions.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

double ToRadians(double degrees) {
    return degrees * kPi / 180.0;
}
double ToDegrees(double radians) {
    return radians * 180.0 / kPi;
}

// The inverse sine or cosine of x, which may lie up to the epsilon outside [-1, 1] and is then
// clamped; anything further out (or NaN) raises the message and leaves the result 0.
void Inverse(RValue* result, double x, double (*f)(double), bool degrees, const char* message) {
    // Set first so that the error path returns a real 0 and success has only val to overwrite.
    RValue_SetReal(result, 0);
    const double epsilon = g_RuntimeEpsilon;
    // Phrased as a negated range test so that NaN takes the error path too. With an epsilon of
    // 0.01, 1.005 passes and 1.02 raises the message.
    if (!(x >= -1 - epsilon && x <= 1 + epsilon)) {
        Code_RaiseErrorText(message);
        return;
    }
    // Without the clamp, an accepted 1.005 would make f return NaN; clamped to 1, its arccosine is
    // 0.
    const double angle = f(std::clamp(x, -1.0, 1.0));
    result->val = degrees ? ToDegrees(angle) : angle;
}

// The radian and degree forms share these texts, so darcsin also reports as arcsin().
constexpr const char* kArcsinError = "Error in function arcsin().";
constexpr const char* kArccosError = "Error in function arccos().";

// std::asin is overloaded; this wrapper fixes the double version and gives Inverse a plain
// function pointer.
double Asin(double x) {
    return std::asin(x);
}
double Acos(double x) {
    return std::acos(x);
}

} // namespace

double Math_DegToRad(double x) {
    return ToRadians(x);
}

namespace mathfn {

void Sin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::sin(x); });
}
void Cos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::cos(x); });
}
void Tan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::tan(x); });
}

// arcsin reads its argument in single precision; darcsin does not.
void Arcsin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Inverse(result, Arg_GetFloat(args, 0), Asin, false, kArcsinError);
}
void Arccos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Inverse(result, Arg_GetReal(args, 0), Acos, false, kArccosError);
}
// Every real has an arctangent, so no range check is needed; the result lies within ±π/2.
void Arctan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::atan(x); });
}

// arctan2 (y, x)
void Arctan2(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double y = Arg_GetReal(args, 0);
    const double x = Arg_GetReal(args, 1);
    // The signs of both arguments select the quadrant: (1, -1) gives 3π/4, where the arctangent of
    // the quotient would give -π/4. (0, 0) gives 0 without an error.
    RValue_SetReal(result, std::atan2(y, x));
}

// The converted angle is rounded, so dsin (180) gives a residue near 1e-16 instead of exactly 0.
void Dsin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double d) { return std::sin(ToRadians(d)); });
}
void Dcos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double d) { return std::cos(ToRadians(d)); });
}
void Dtan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double d) { return std::tan(ToRadians(d)); });
}
// The epsilon applies to the sine before any conversion to degrees, so the tolerance is the same
// as for arcsin.
void Darcsin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Inverse(result, Arg_GetReal(args, 0), Asin, true, kArcsinError);
}
void Darccos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Inverse(result, Arg_GetReal(args, 0), Acos, true, kArccosError);
}
void Darctan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return ToDegrees(std::atan(x)); });
}
void Darctan2(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double y = Arg_GetReal(args, 0);
    const double x = Arg_GetReal(args, 1);
    // Lies in [-180, 180], unlike the [0, 360) of point_direction, and y counts upwards: (1, 0)
    // gives 90, where point_direction gives 270 for a positive dy with dx 0.
    RValue_SetReal(result, ToDegrees(std::atan2(y, x)));
}
void DegToRad(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, ToRadians);
}
void RadToDeg(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, ToDegrees);
}

} // namespace mathfn
