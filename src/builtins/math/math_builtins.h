// The numeric core of the script library: elementary functions, trigonometry in radians and degrees,
// rounding, aggregates, clamp and lerp, plane and space geometry, conversions to the value kinds,
// the character functions and the math epsilon (g_RuntimeEpsilon, the tolerance of every script
// comparison of numbers), with their registration.
//
// Angles are in degrees counter-clockwise with y growing downwards on the screen: 0 points right, 90
// up, 180 left, 270 down. The geometry family computes in single precision, as the compiled game's
// direct calls below do.
#pragma once

// Registers the type and method family, the array family, the random family, the rounding and
// elementary functions, trigonometry, degtorad ... lerp, the conversions with string and
// string_format, the character functions, the string family, the geometry family, math_set_epsilon,
// math_get_epsilon, angle_difference and the weak-reference family, in this order.
void Function_Math_Init();

// Direct entry points of the compiled game, as the built-ins of the same names compute them.
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
// x × π / 180.
double Math_DegToRad(double x);
// -1 below 0 (and for NaN), 0 for either zero, 1 above 0.
double Math_SignOf(double x);
