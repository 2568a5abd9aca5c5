// The bodies of the math built-ins, for the registration table of Function_Math_Init. Each has the
// common built-in signature and writes its result into result.
#pragma once

#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace mathfn {

using Builtin = BuiltinBody;

// result := f of the first argument read as a real.
inline void UnaryReal(RValue* result, const RValue* args, double (*f)(double)) {
    RValue_SetReal(result, f(Arg_GetReal(args, 0)));
}

// Rounding and elementary functions, powers, the epsilon (math_elementary.cpp).
Builtin Abs, Round, Floor, Ceil, Sign, Frac, Sqrt, Sqr, Exp, Ln, Log2, Log10, Power, Logn, SetEpsilon,
    GetEpsilon;

// Trigonometry (math_trig.cpp).
Builtin Sin, Cos, Tan, Arcsin, Arccos, Arctan, Arctan2, Dsin, Dcos, Dtan, Darcsin, Darccos, Darctan, Darctan2,
    DegToRad, RadToDeg;

// Aggregates, clamp and lerp (math_aggregates.cpp).
Builtin Min, Max, Mean, Median, Clamp, Lerp;

// Conversions and characters (math_convert.cpp).
Builtin Real, Bool, Int64, Ptr, Chr, AnsiChar, Ord;

// Geometry (math_geometry.cpp).
Builtin PointDistance, PointDirection, LengthDirX, LengthDirY, PointDistance3d, DotProduct,
    DotProductNormalised, DotProduct3d, DotProduct3dNormalised, AngleDifference;

// Random numbers (random_builtins.cpp).
Builtin Random, RandomRange, IRandom, IRandomRange, RandomSetSeed, RandomGetSeed, Randomize, Choose;

} // namespace mathfn
