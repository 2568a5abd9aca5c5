#include "builtins/math/random_builtins.h"

#include "base/numbers/random.h"
#include "base/time/timing.h"
#include "builtins/math/math_functions.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSeedLocked = "The random number seed is set to be read-only";

// Two generator outputs, the low word first, as a 63-bit non-negative number.
uint64_t Draw63() {
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next();
    return ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFu;
}

// A draw below the magnitude (0 standing for 2^64), negated when asked. Magnitudes are formed in
// unsigned arithmetic, so the ends of the 64-bit range do not overflow.
int64_t DrawBelow(uint64_t magnitude, bool negative) {
    uint64_t value = Draw63();
    if (magnitude != 0) value %= magnitude;
    const auto drawn = static_cast<int64_t>(value);
    return negative ? -drawn : drawn;
}

uint64_t Magnitude(int64_t n) {
    return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
}

// 0 to n inclusive, towards zero for a negative n.
int64_t IRandom(int64_t n) {
    return DrawBelow(Magnitude(n) + 1, n < 0);
}

int64_t IRandomRange(int64_t a, int64_t b) {
    const int64_t low = std::min(a, b), high = std::max(a, b);
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    return static_cast<int64_t>(static_cast<uint64_t>(low) +
                                static_cast<uint64_t>(DrawBelow(span + 1, false)));
}

// The index of the picked value: one generator output modulo count, through a 32-bit float.
int32_t ChooseIndex(int32_t count) {
    const auto picked = static_cast<int32_t>(std::floor(static_cast<float>(Random_IRandom(count))));
    return std::min(picked, count - 1);
}

} // namespace

int64_t Math_IRandomHelper(int64_t m) {
    return DrawBelow(Magnitude(m), m < 0);
}

double Math_IRandom(int64_t n) {
    const double bound = n >= 0 ? static_cast<double>(n) + 1.0 : static_cast<double>(n) - 1.0;
    return static_cast<double>(Math_IRandomHelper(Double_ToInt64(bound)));
}

double Math_IRandomRange(int64_t a, int64_t b) {
    return static_cast<double>(IRandomRange(a, b));
}

RValue* Math_Choose(RValue* result, int32_t count, RValue** values) {
    if (count <= 0) {
        RValue_SetReal(result, 0);
        return result;
    }
    RValue_Copy(result, values[ChooseIndex(count)]);
    return result;
}

namespace mathfn {

// random (n): in [0, n), in (n, 0] for a negative n.
void Random(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double n = Arg_GetReal(args, 0);
    RValue_SetReal(result, n * Random_Real(1.0));
}

// random_range (a, b): the lower bound included, the upper not.
void RandomRange(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double b = Arg_GetReal(args, 1);
    const double a = Arg_GetReal(args, 0);
    const double u = Random_Real(1.0);
    RValue_SetReal(result, b > a ? a + u * (b - a) : b + u * (a - b));
}

void IRandom(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, static_cast<double>(::IRandom(Arg_GetInt64(args, 0))));
}

// irandom_range (a, b): both bounds included, in either order.
void IRandomRange(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int64_t a = Arg_GetInt64(args, 0);
    const int64_t b = Arg_GetInt64(args, 1);
    RValue_SetReal(result, Math_IRandomRange(a, b));
}

void RandomSetSeed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (g_RandomSeedReadOnly) {
        Code_RaiseErrorText(kSeedLocked);
        return;
    }
    RValue_SetReal(result, 0);
    Random_SetSeed(Arg_GetUint32(args, 0));
}

void RandomGetSeed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Random_GetSeed());
}

// Seeds from the clock (its reading plus the machine clock's value at its start) and answers the seed.
void Randomize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (g_RandomSeedReadOnly) {
        Code_RaiseErrorText(kSeedLocked);
        return;
    }
    const uint64_t t =
        static_cast<uint64_t>(Timing_GetMicroseconds()) + static_cast<uint64_t>(Timing_GetStartCount());
    const auto high = static_cast<uint32_t>(t >> 32), low = static_cast<uint32_t>(t);
    const uint32_t seed =
        (high + low) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ static_cast<uint32_t>(t << 16);
    Random_SetSeed(seed);
    RValue_SetReal(result, seed);
}

// choose (values...): a copy of one of them in its own kind; no values give 0.
void Choose(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc <= 0) {
        RValue_SetReal(result, 0);
        return;
    }
    RValue_Copy(result, &args[ChooseIndex(argc)]);
}

} // namespace mathfn
