// The random-number built-ins (random, random_range, irandom, irandom_range, choose, random_set_seed,
// random_get_seed, randomize) and the compiled game's direct entry points. All draw from the one
// generator of base/numbers/random.h, so built-in calls and direct calls interleave in one reproducible
// sequence: irandom and irandom_range use two generator outputs per call, the others one.
#pragma once

#include <cstdint>

struct RValue;

// A whole number from 0 to n inclusive (n to 0 for a negative n), as a real. n ± 1 is formed in
// double precision.
double Math_IRandom(int64_t n);
// A whole number from min(a, b) to max(a, b) inclusive, as a real.
double Math_IRandomRange(int64_t a, int64_t b);
// result := a copy of one of the count values, picked with one generator output; count 0 leaves
// the real 0.
RValue* Math_Choose(RValue* result, int32_t count, RValue** values);
// A number with 0 <= |result| < |m| and the sign of m, from two generator outputs; m is never 0.
int64_t Math_IRandomHelper(int64_t m);
