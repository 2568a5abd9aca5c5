// CRC-32 throughput over buffers from cache-sized to memory-sized.
#include "base/crc32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

static void BM_CRC32_Buffer(benchmark::State& state) {
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)));
    uint32_t x = 1;
    for (unsigned char& byte : data) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(x >> 23);
    }
    CRC32_InitTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CRC32_Buffer(data.data(), static_cast<int64_t>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CRC32_Buffer)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

BENCHMARK_MAIN();
