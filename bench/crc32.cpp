// CRC-32 throughput over buffers from cache-sized to memory-sized, against zlib's crc32 as the peer
// (same polynomial; the engine's result is the complement of zlib's).
#include "base/numbers/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

// The fixed seed gives both benchmarks identical bytes for a given size.
std::vector<unsigned char> Data(size_t size) {
    std::vector<unsigned char> data(size);
    uint32_t x = 1;
    for (unsigned char& byte : data) {
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30, since the low bits of such a generator repeat with short periods;
        // the first x, 1103527590, gives byte 131.
        byte = static_cast<unsigned char>(x >> 23);
    }
    return data;
}

void BM_CRC32_Buffer(benchmark::State& state) {
    const auto data = Data(static_cast<size_t>(state.range(0)));
    // Outside the timed loop, so the table setup is not measured.
    CRC32_InitTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CRC32_Buffer(data.data(), static_cast<int64_t>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto data = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Each pass restarts from 0, zlib's initial value, so no iteration depends on the one
        // before.
        benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// Keep both size lists equal, 64 bytes to 16 MiB, or results lose their counterpart.
BENCHMARK(BM_CRC32_Buffer)->Arg(64)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime();
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime();

BENCHMARK_MAIN();
