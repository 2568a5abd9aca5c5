// CDS_Map against std::unordered_map holding the same keys and values: finds of present keys (in a
// shuffled order) and inserts into an empty map (construction and destruction included), with number
// keys and with string keys (also with string keys whose hash is not yet known), at 16, 256 and 4,096
// entries. The engine replaces the global operator new, so the peer map takes its nodes and buckets
// straight from the C library's heap, as it would in a program of its own; its string keys are short
// enough to live inside the std::string.
#include "builtins/ds/ds_map.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/values/rvalue.h"
#include "system_allocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

template <typename K>
using PeerMap = std::unordered_map<K, double, std::hash<K>, std::equal_to<K>,
                                   SystemAllocator<std::pair<const K, double>>>;

// Distinct keys: random whole numbers, and texts "key<number>".
std::vector<double> NumberKeys(size_t count) {
    std::mt19937 random(42);
    std::vector<double> keys;
    std::unordered_map<uint32_t, bool> seen;
    while (keys.size() < count) {
        const uint32_t key = random() % 1000000;
        if (seen.emplace(key, true).second) keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> TextKeys(size_t count) {
    std::vector<std::string> texts;
    for (double key : NumberKeys(count))
        texts.push_back("key" + std::to_string(static_cast<int>(key)));
    return texts;
}

RValue NumberValue(double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    return value;
}

// The keys as engine values (strings hold their own records for the whole benchmark).
std::vector<RValue> EngineKeys(const std::vector<double>& keys) {
    std::vector<RValue> values;
    for (double key : keys)
        values.push_back(NumberValue(key));
    return values;
}

std::vector<RValue> EngineKeys(const std::vector<std::string>& keys) {
    std::vector<RValue> values;
    for (const std::string& key : keys) {
        RValue value{};
        value.kind = RVK_UNDEFINED;
        RValue_SetString(&value, key.c_str());
        values.push_back(value);
    }
    return values;
}

void Release(std::vector<RValue>& values) {
    for (RValue& value : values)
        RValue_FreeAndSetUndefined(&value);
}

template <typename K> std::vector<K> Keys(size_t count);
template <> std::vector<double> Keys(size_t count) {
    return NumberKeys(count);
}
template <> std::vector<std::string> Keys(size_t count) {
    return TextKeys(count);
}

template <typename K> void BM_CDSMapInsert(benchmark::State& state) {
    const auto keys = Keys<K>(static_cast<size_t>(state.range(0)));
    std::vector<RValue> engineKeys = EngineKeys(keys);
    for (auto _ : state) {
        CDS_Map map;
        for (size_t i = 0; i < engineKeys.size(); ++i) {
            const RValue value = NumberValue(static_cast<double>(i));
            (void)map.Add(&engineKeys[i], &value);
        }
        benchmark::DoNotOptimize(map.Count());
    }
    Release(engineKeys);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename K> void BM_UnorderedMapInsert(benchmark::State& state) {
    const auto keys = Keys<K>(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        PeerMap<K> map;
        for (size_t i = 0; i < keys.size(); ++i)
            map.emplace(keys[i], static_cast<double>(i));
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finds with the lookup values of BM_CDSMapFind; forget is called on each key before its find.
template <typename K, typename Forget> void CDSMapFinds(benchmark::State& state, Forget forget) {
    const auto keys = Keys<K>(static_cast<size_t>(state.range(0)));
    std::vector<RValue> engineKeys = EngineKeys(keys);
    CDS_Map map;
    for (size_t i = 0; i < engineKeys.size(); ++i) {
        const RValue value = NumberValue(static_cast<double>(i));
        (void)map.Add(&engineKeys[i], &value);
    }
    // The lookups are values of their own, equal to the keys but not the same records; a string record
    // keeps its hash from its first find on, as a script constant's does.
    auto shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<RValue> lookups = EngineKeys(shuffled);
    for (auto _ : state) {
        double sum = 0;
        for (RValue& key : lookups) {
            forget(key);
            sum += map.Find(&key)->value.val;
        }
        benchmark::DoNotOptimize(sum);
    }
    map.Clear();
    Release(engineKeys);
    Release(lookups);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename K> void BM_CDSMapFind(benchmark::State& state) {
    CDSMapFinds<K>(state, [](RValue&) {});
}

// String keys whose records have not yet kept their hash, as a text built anew for each lookup: every
// find hashes the text.
void BM_CDSMapFindUnhashed(benchmark::State& state) {
    CDSMapFinds<std::string>(state, [](RValue& key) { key.str->hashCache = 0; });
}

template <typename K> void BM_UnorderedMapFind(benchmark::State& state) {
    const auto keys = Keys<K>(static_cast<size_t>(state.range(0)));
    PeerMap<K> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(keys[i], static_cast<double>(i));
    auto lookups = keys;
    std::shuffle(lookups.begin(), lookups.end(), std::mt19937(7));
    for (auto _ : state) {
        double sum = 0;
        for (const K& key : lookups)
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CDSMapFind<double>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_UnorderedMapFind<double>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_CDSMapFind<std::string>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_CDSMapFindUnhashed)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_UnorderedMapFind<std::string>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_CDSMapInsert<double>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_UnorderedMapInsert<double>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_CDSMapInsert<std::string>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_UnorderedMapInsert<std::string>)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

int main(int argc, char** argv) {
    // The engine runs with its size-class pools on.
    MemoryManager_Enable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
