// min, max, mean and median over any number of arguments, clamp and lerp. These compare exactly,
// never within the epsilon.
#include "builtins/math/math_functions.h"

#include <cstdlib>
#include <vector>

namespace {

// The result is a copy of the winning argument in its own kind; ties keep the earliest, and a NaN
// never wins (nor is a NaN first argument ever replaced).
void Extreme(RValue* result, int32_t argc, const RValue* args, bool wantLess) {
    if (argc <= 0) {
        RValue_SetReal(result, 0);
        return;
    }
    double best = Arg_GetReal(args, 0);
    int32_t winner = 0;
    for (int32_t i = 1; i < argc; ++i) {
        const double value = Arg_GetReal(args, i);
        if (wantLess ? value < best : value > best) {
            best = value;
            winner = i;
        }
    }
    RValue_Copy(result, &args[winner]);
}

// By the sign of the exact difference. A NaN compares equal to everything, which qsort survives.
int CompareReals(const void* a, const void* b) {
    const double difference = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (difference < 0) return -1;
    return difference > 0 ? 1 : 0;
}

} // namespace

namespace mathfn {

void Min(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Extreme(result, argc, args, true);
}
void Max(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Extreme(result, argc, args, false);
}

void Mean(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i)
        sum += Arg_GetReal(args, i);
    RValue_SetReal(result, argc > 0 ? sum / argc : 0.0);
}

// For an even count the upper of the two middle values, never their average.
void Median(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc <= 0) {
        RValue_SetReal(result, 0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i)
        values[i] = Arg_GetReal(args, i);
    std::qsort(values.data(), values.size(), sizeof(double), CompareReals);
    RValue_SetReal(result, values[argc / 2]);
}

// clamp (x, lo, hi): lo > hi gives hi; a NaN x passes through.
void Clamp(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double x = Arg_GetReal(args, 0);
    const double lo = Arg_GetReal(args, 1);
    const double hi = Arg_GetReal(args, 2);
    const double m = lo > x ? lo : x;
    RValue_SetReal(result, hi < m ? hi : m);
}

// lerp (a, b, t), t not limited to [0, 1].
void Lerp(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double a = Arg_GetReal(args, 0);
    const double b = Arg_GetReal(args, 1);
    const double t = Arg_GetReal(args, 2);
    RValue_SetReal(result, t * (b - a) + a);
}

} // namespace mathfn
