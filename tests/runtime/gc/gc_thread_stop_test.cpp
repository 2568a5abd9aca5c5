// Stopping the "GC Thread" at shut-down.
#include "runtime/gc/gc_thread.h"

#include "support/gc_test_world.h"

#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

namespace {

using namespace gctest;

class GCThreadStop : public World {};

uint64_t HeapBytesUsed() {
    uint64_t used = 0, free = 0, peak = 0;
    MemoryManager_GetHeapTotals(&used, &free, &peak);
    return used;
}

// The thread deletes the arrays of a list at its next pass; the arrays of its last list are deleted
// when it stops instead of being left for a pass that never comes.
TEST_F(GCThreadStop, ArraysLeftOnTheChainAreDeletedWhenTheThreadStops) {
    constexpr int kArrays = 2000;
    GC_StartThread();
    GC_SetThreadSetting(true);
    for (int i = 0; i < kArrays; ++i)
        NewArray(1);
    GC_FullCollect(); // the thread frees them, and their records wait on the chain
    const uint64_t before = HeapBytesUsed();
    GC_StopThread();
    EXPECT_LE(HeapBytesUsed() + kArrays * sizeof(RefDynamicArrayOfRValue) / 2, before);
}

} // namespace
