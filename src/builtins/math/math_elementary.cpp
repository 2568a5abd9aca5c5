// Rounding, elementary functions, powers and logarithms, and the math epsilon.
#include "builtins/math/math_builtins.h"
#include "builtins/math/math_functions.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cmath>
#include <cstdint>

namespace {

// Every finite double of this magnitude or more is a whole number already; the conversion through a
// 64-bit integer cannot hold it.
constexpr double kTwoTo63 = 9223372036854775808.0;
// math_set_epsilon (0) stores this instead.
constexpr double kSmallestEpsilon = 0.00000000001;

// Nearest whole number, halves to even, through a 64-bit integer (so -0.5 gives +0).
double RoundHalfEven(double x) {
    // This test has to come before the cast, since converting NaN, an infinity or a value outside
    // the int64_t range is undefined. Such inputs come back unchanged.
    if (!std::isfinite(x) || std::fabs(x) >= kTwoTo63) return x;
    // nearbyint follows the current rounding mode, to even by default: 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<double>(static_cast<int64_t>(std::nearbyint(x)));
}

} // namespace

double Math_SignOf(double x) {
    if (x > 0) return 1.0;
    return x == 0 ? 0.0 : -1.0;
}

namespace mathfn {

// The lambda captures nothing, which lets it convert to the plain function pointer that UnaryReal
// takes; the same holds for the others below.
void Abs(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::fabs(x); });
}
void Round(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, RoundHalfEven);
}
void Floor(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::floor(x); });
}
// Unlike Round, it keeps the sign of a zero result: -0.5 gives -0.0.
void Ceil(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::ceil(x); });
}
void Sign(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, Math_SignOf);
}
// modf truncates towards zero, so the fraction keeps the sign of x: -2.75 gives -0.75, not 0.25.
void Frac(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) {
        double whole;
        return std::modf(x, &whole);
    });
}

void Sqrt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double x = Arg_GetReal(args, 0);
    // Stored ahead of the checks, so an error leaves a real 0 and the success path below has only
    // val to replace.
    RValue_SetReal(result, 0);
    if (x < 0) {
        Code_RaiseErrorText("Cannot apply sqrt to negative number.");
    } else if (std::isnan(x)) {
        Code_RaiseErrorText("Cannot apply sqrt to NaN");
    } else {
        result->val = std::sqrt(x);
    }
}

void Sqr(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return x * x; });
}
void Exp(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::exp(x); });
}
// No domain check, unlike Sqrt: 0 gives minus infinity and a negative argument NaN, without a
// script error.
void Ln(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::log(x); });
}
void Log2(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::log(x) / std::log(2.0); });
}
void Log10(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    UnaryReal(result, args, [](double x) { return std::log10(x); });
}

void Power(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double x = Arg_GetReal(args, 0);
    const double y = Arg_GetReal(args, 1);
    RValue_SetReal(result, std::pow(x, y));
}

// logn (base, x)
void Logn(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double base = Arg_GetReal(args, 0);
    const double x = Arg_GetReal(args, 1);
    // logn (2, 8) is ln 8 / ln 2, about 3. Base 1 makes the divisor 0.
    RValue_SetReal(result, std::log(x) / std::log(base));
}

// An epsilon outside 0 <= e < 1 (or NaN) is ignored without an error.
void SetEpsilon(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double epsilon = Arg_GetReal(args, 0);
    RValue_SetReal(result, 0);
    // The negated form also refuses NaN, which fails both comparisons.
    if (!(epsilon >= 0 && epsilon < 1)) return;
    // The inverse sine and cosine built-ins read this afresh on each call, so the new tolerance
    // applies at once. After math_set_epsilon (0), math_get_epsilon answers the stored minimum,
    // not 0.
    g_RuntimeEpsilon = epsilon == 0 ? kSmallestEpsilon : epsilon;
}

void GetEpsilon(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, g_RuntimeEpsilon);
}

} // namespace mathfn
