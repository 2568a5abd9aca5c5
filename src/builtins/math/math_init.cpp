/*
 * Makes the math library callable from scripts by pairing each script name with the body that
 * carries it out and its argument count. The bodies come from mathfn, apart from two string
 * conversions taken from stringfn, while the type, array, string and weak-reference families are
 * added by their own functions, called in between. Nothing is computed here. A new math built-in
 * needs its body declared in math_functions.h and an entry here.
 */
#include "builtins/arrays/array_builtins.h"
#include "builtins/math/math_builtins.h"
#include "builtins/math/math_functions.h"
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_functions.h"
#include "builtins/types/type_builtins.h"

void Function_Math_Init() {
    using namespace mathfn;
    Type_AddFunctions();
    Array_AddFunctions();

    Function_Add("random", Random, 1);
    Function_Add("random_range", RandomRange, 2);
    Function_Add("irandom", IRandom, 1);
    Function_Add("irandom_range", IRandomRange, 2);
    Function_Add("random_set_seed", RandomSetSeed, 1);
    // RandomGetSeed and Randomize read no arguments, hence the count of 0.
    Function_Add("random_get_seed", RandomGetSeed, 0);
    Function_Add("randomize", Randomize, 0);
    // Both spellings share one body, so a change to Randomize reaches both names; the normalised
    // and normalized pairs below work the same way.
    Function_Add("randomise", Randomize, 0);

    Function_Add("abs", Abs, 1);
    Function_Add("round", Round, 1);
    Function_Add("floor", Floor, 1);
    Function_Add("ceil", Ceil, 1);
    Function_Add("sign", Sign, 1);
    Function_Add("frac", Frac, 1);
    Function_Add("sqrt", Sqrt, 1);
    Function_Add("sqr", Sqr, 1);
    Function_Add("exp", Exp, 1);
    Function_Add("ln", Ln, 1);
    Function_Add("log2", Log2, 1);
    Function_Add("log10", Log10, 1);

    Function_Add("sin", Sin, 1);
    Function_Add("cos", Cos, 1);
    Function_Add("tan", Tan, 1);
    Function_Add("arcsin", Arcsin, 1);
    Function_Add("arccos", Arccos, 1);
    Function_Add("arctan", Arctan, 1);
    Function_Add("arctan2", Arctan2, 2);
    Function_Add("dsin", Dsin, 1);
    Function_Add("dcos", Dcos, 1);
    Function_Add("dtan", Dtan, 1);
    Function_Add("darcsin", Darcsin, 1);
    Function_Add("darccos", Darccos, 1);
    Function_Add("darctan", Darctan, 1);
    Function_Add("darctan2", Darctan2, 2);
    Function_Add("degtorad", DegToRad, 1);
    Function_Add("radtodeg", RadToDeg, 1);

    Function_Add("power", Power, 2);
    Function_Add("logn", Logn, 2);
    // -1 replaces a fixed count where the number of arguments varies. Such a body has to go by
    // argc, as Choose does when it gives 0 for no values.
    Function_Add("min", Min, -1);
    Function_Add("max", Max, -1);
    Function_Add("mean", Mean, -1);
    Function_Add("median", Median, -1);
    Function_Add("choose", Choose, -1);
    Function_Add("clamp", Clamp, 3);
    Function_Add("lerp", Lerp, 3);

    Function_Add("real", Real, 1);
    Function_Add("bool", Bool, 1);
    Function_Add("string", stringfn::String, -1);
    Function_Add("int64", Int64, 1);
    Function_Add("ptr", Ptr, 1);
    Function_Add("string_format", stringfn::StringFormat, 3);
    Function_Add("chr", Chr, 1);
    Function_Add("ansi_char", AnsiChar, 1);
    Function_Add("ord", Ord, 1);
    String_AddFunctions();

    // These bodies index args without looking at argc, so the counts have to match what they read:
    // two points make 4 numbers in the plane and 6 in space.
    Function_Add("point_distance", PointDistance, 4);
    Function_Add("point_direction", PointDirection, 4);
    Function_Add("lengthdir_x", LengthDirX, 2);
    Function_Add("lengthdir_y", LengthDirY, 2);
    Function_Add("point_distance_3d", PointDistance3d, 6);
    Function_Add("dot_product", DotProduct, 4);
    Function_Add("dot_product_normalised", DotProductNormalised, 4);
    Function_Add("dot_product_normalized", DotProductNormalised, 4);
    Function_Add("dot_product_3d", DotProduct3d, 6);
    Function_Add("dot_product_3d_normalised", DotProduct3dNormalised, 6);
    Function_Add("dot_product_3d_normalized", DotProduct3dNormalised, 6);

    Function_Add("math_set_epsilon", SetEpsilon, 1);
    Function_Add("math_get_epsilon", GetEpsilon, 0);
    // Registered with one argument; it reads two.
    Function_Add("angle_difference", AngleDifference, 1);
    WeakRef_AddFunctions();
}
