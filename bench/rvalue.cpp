// Copy and release of values: numbers take the inline path without a call; strings share their
// record (count raised) and give it back under the string lock.
#include <benchmark/benchmark.h>

#include "runtime/values/rvalue.h"

namespace {

RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

void BM_CopyFreeNumber(benchmark::State& state) {
    RValue src{};
    src.val = 3.25;
    src.kind = RVK_NUMBER;
    RValue dst = Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&src);
        RValue_Copy(&dst, &src);
        if (RValue_NeedsRelease(dst.kind)) RValue_Free(&dst);
        benchmark::DoNotOptimize(&dst);
    }
}
BENCHMARK(BM_CopyFreeNumber)->UseRealTime();

void BM_CopyFreeSharedString(benchmark::State& state) {
    RValue src = Undefined();
    RValue_SetString(&src, "obj_RAM");
    RValue dst = Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&src);
        RValue_Copy(&dst, &src);
        if (RValue_NeedsRelease(dst.kind)) RValue_Free(&dst);
        dst = Undefined();
        benchmark::DoNotOptimize(&dst);
    }
    RValue_Free(&src);
}
BENCHMARK(BM_CopyFreeSharedString)->UseRealTime();

void BM_SetStringFree(benchmark::State& state) {
    RValue value = Undefined();
    for (auto _ : state) {
        RValue_SetString(&value, "obj_RAM");
        benchmark::DoNotOptimize(&value);
        RValue_Free(&value);
        value = Undefined();
    }
}
BENCHMARK(BM_SetStringFree)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
