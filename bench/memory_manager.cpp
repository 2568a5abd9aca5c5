// Pooled allocation against the C library's heap: blocks of 8 to 512 bytes, allocated and freed in
// batches of 64 and of 4096 live blocks, and in immediate pairs (the C library's fastest case), on 1 and 4
// threads. Items are blocks allocated and freed.
#include "base/memory/memory_manager.h"

#include "base/memory/memory_manager_control.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Builds the table once, on the first call, under the thread-safe initialisation of a local
// static; afterwards it is only read, so threads share it without a lock. The fixed seed gives
// both heaps the same sequence of sizes.
const std::array<size_t, 1024>& Sizes() {
    static const std::array<size_t, 1024> sizes = [] {
        std::array<size_t, 1024> made{};
        std::mt19937 random(7);
        std::uniform_int_distribution<size_t> pick(8, 512);
        for (size_t& size : made)
            size = pick(random);
        return made;
    }();
    return sizes;
}

struct Manager {
    static void* Alloc(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* block) { MemoryManager_Free(block); }
};

struct SystemHeap {
    static void* Alloc(size_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

template <class Heap> void BM_Batch(benchmark::State& state) {
    MemoryManager_Enable();
    const auto& sizes = Sizes();
    // Threads start 97 entries apart (0, 97, 194 and 291 for four threads), so they don't ask for
    // the same sizes in step.
    size_t next = static_cast<size_t>(state.thread_index()) * 97;
    std::vector<void*> blocks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (void*& block : blocks) {
            // The index runs on across batches and wraps at 1024: 64 blocks use a sixteenth of the
            // table, 4096 go round it four times. The volatile write after it touches the block,
            // so the compiler can't drop the allocation as unused.
            block = Heap::Alloc(sizes[next++ % sizes.size()]);
            *static_cast<volatile char*>(block) = 1;
        }
        for (void* block : blocks)
            Heap::Free(block);
        benchmark::ClobberMemory();
    }
    // Each thread reports its own blocks, and the library adds the threads up.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blocks.size()));
}

template <class Heap> void BM_Pair(benchmark::State& state) {
    MemoryManager_Enable();
    const auto& sizes = Sizes();
    size_t next = static_cast<size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        // The block is freed before the next one is requested, so a thread holds at most one live
        // block here.
        void* block = Heap::Alloc(sizes[next++ % sizes.size()]);
        *static_cast<volatile char*>(block) = 1;
        Heap::Free(block);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_Batch<Manager>)
    ->Name("Batch/Manager")
    ->Arg(64)
    ->Arg(4096)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_Batch<SystemHeap>)
    ->Name("Batch/Malloc")
    ->Arg(64)
    ->Arg(4096)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_Pair<Manager>)->Name("Pair/Manager")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Pair<SystemHeap>)->Name("Pair/Malloc")->Threads(1)->Threads(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
