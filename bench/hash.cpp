// CHash with integer keys against std::unordered_map: finds of present keys and inserts into a map
// that starts small and grows. Keys are random 32-bit numbers; lookups go in a shuffled order. The
// engine replaces the global operator new (zero-filled blocks with accounting), so the peer map takes
// its nodes and buckets straight from the C library's heap, as it would in a program of its own.
#include "base/containers/hash.h"
#include "system_allocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using PeerMap = std::unordered_map<int32_t, intptr_t, std::hash<int32_t>, std::equal_to<int32_t>,
                                   SystemAllocator<std::pair<const int32_t, intptr_t>>>;

std::vector<int32_t> DistinctKeys(size_t count) {
    std::mt19937 random(42);
    std::vector<int32_t> keys;
    keys.reserve(count);
    std::unordered_map<int32_t, bool> seen;
    while (keys.size() < count) {
        const auto key = static_cast<int32_t>(random());
        if (seen.emplace(key, true).second) keys.push_back(key);
    }
    return keys;
}

std::vector<int32_t> ShuffledCopy(std::vector<int32_t> keys) {
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

void BM_CHashFind(benchmark::State& state) {
    const auto keys = DistinctKeys(static_cast<size_t>(state.range(0)));
    const auto lookups = ShuffledCopy(keys);
    CHashInt<intptr_t> map;
    (void)map.Init(8);
    for (int32_t key : keys)
        (void)map.Insert(key, key);
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int32_t key : lookups)
            sum += map.Find(key)->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.size()));
}

void BM_UnorderedMapFind(benchmark::State& state) {
    const auto keys = DistinctKeys(static_cast<size_t>(state.range(0)));
    const auto lookups = ShuffledCopy(keys);
    PeerMap map;
    for (int32_t key : keys)
        map.emplace(key, key);
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int32_t key : lookups)
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.size()));
}

void BM_CHashInsert(benchmark::State& state) {
    const auto keys = DistinctKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CHashInt<intptr_t> map;
        (void)map.Init(8);
        for (int32_t key : keys)
            (void)map.Insert(key, key);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
    const auto keys = DistinctKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        PeerMap map;
        for (int32_t key : keys)
            map.emplace(key, key);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

} // namespace

BENCHMARK(BM_CHashFind)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_UnorderedMapFind)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_CHashInsert)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_UnorderedMapInsert)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();

BENCHMARK_MAIN();
