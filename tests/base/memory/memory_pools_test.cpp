#include "base/memory/bucket.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/memory_pool_bytes.h"
#include "base/memory/size_class_pools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

void* MemoryPoolsAlloc(size_t size, bool clear = false) {
    return MemoryManager_Alloc(size, __FILE__, __LINE__, clear);
}
void* Realloc(void* block, size_t size) {
    return MemoryManager_Realloc(block, size, __FILE__, __LINE__);
}
uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Made during static start-up, before any test has switched the pools on.
void* const g_blockBeforeEnable = MemoryPoolsAlloc(24);

class MemoryPools : public ::testing::Test {
  protected:
    void SetUp() override { MemoryManager_Enable(); }
};

TEST_F(MemoryPools, SizeClassRouting) {
    struct Case {
        size_t size;
        size_t poolClass; // 0: a plain heap block
    };
    const Case cases[] = {{1, 8},     {8, 8},         {9, 16},    {24, 32},   {40, 64},
                          {100, 128}, {256, 256},     {257, 512}, {512, 512}, {513, 0},
                          {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* block = MemoryPoolsAlloc(c.size, true);
        ASSERT_NE(block, nullptr);
        if (c.poolClass) {
            EXPECT_FALSE(MemoryManager_IsAllocated(block));
            EXPECT_EQ(Address(block) % c.poolClass, 0u);
            // The element's whole class is the caller's: resizing to it keeps the block.
            EXPECT_EQ(Realloc(block, c.poolClass), block);
        } else {
            EXPECT_TRUE(MemoryManager_IsAllocated(block));
        }
        MemoryManager_Free(block);
    }
}

TEST_F(MemoryPools, FreedElementIsTheNextOneHandedOut) {
    void* first = MemoryPoolsAlloc(200);
    MemoryManager_Free(first);
    void* again = MemoryPoolsAlloc(129, true);
    EXPECT_EQ(again, first);
    const auto* bytes = static_cast<const uint8_t*>(again);
    for (size_t i = 0; i < 129; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    MemoryManager_Free(again);
}

TEST_F(MemoryPools, ReallocInPlaceAndMoving) {
    auto* block = static_cast<uint8_t*>(MemoryPoolsAlloc(40));
    std::memset(block, 0x11, 40);
    EXPECT_EQ(Realloc(block, 64), block); // 40 bytes were served by the 64-byte class

    auto* moved = static_cast<uint8_t*>(Realloc(block, 40));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(moved[i], 0x11) << i;

    auto* big = static_cast<uint8_t*>(Realloc(moved, 20000));
    EXPECT_TRUE(MemoryManager_IsAllocated(big));
    EXPECT_EQ(big[39], 0x11);
    EXPECT_EQ(big[40], 0);
    auto* small = static_cast<uint8_t*>(Realloc(big, 10));
    EXPECT_FALSE(MemoryManager_IsAllocated(small));
    EXPECT_EQ(small[9], 0x11);
    EXPECT_EQ(Realloc(small, 0), nullptr);
}

TEST_F(MemoryPools, SmallAlignedRequestIsAPlainPoolElement) {
    void* block = MemoryManager_AllocAligned(32, 128, __FILE__, __LINE__, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % 256, 0u); // the 256 class, aligned to its size, unmoved
    EXPECT_FALSE(MemoryManager_IsAllocated(block));
    EXPECT_EQ(Realloc(block, 256), block);
    MemoryManager_Free(block);
    EXPECT_EQ(MemoryPoolsAlloc(200), block); // back in the 256 pool
    MemoryManager_Free(block);
}

TEST_F(MemoryPools, IsAllocatedIgnoresPoolElements) {
    void* text = MemoryPoolsAlloc(24);
    void* buffer = MemoryPoolsAlloc(600);
    EXPECT_FALSE(MemoryManager_IsAllocated(text));
    EXPECT_TRUE(MemoryManager_IsAllocated(buffer));
    MemoryManager_Free(text);
    MemoryManager_Free(buffer);
}

TEST_F(MemoryPools, BlockFromBeforeEnablingIsFreedThroughItsHeader) {
    ASSERT_TRUE(MemoryManager_IsAllocated(g_blockBeforeEnable)); // a plain block, not a pool element
    MemoryManager_Free(g_blockBeforeEnable);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(MemoryPoolsAlloc(24));
    for (void* block : blocks)
        EXPECT_NE(block, g_blockBeforeEnable); // it did not enter a pool
    for (void* block : blocks)
        MemoryManager_Free(block);
}

TEST_F(MemoryPools, TotalsFollowPoolsAndPlainBlocks) {
    uint64_t used0, free0, peak0;
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(MemoryPoolsAlloc(256));
    MemoryManager_GetHeapTotals(&used0, &free0, &peak0);
    for (void* block : blocks)
        MemoryManager_Free(block);

    uint64_t used1, free1, peak1;
    MemoryManager_GetHeapTotals(&used1, &free1, &peak1);
    EXPECT_EQ(free1, free0 + 100 * 256);
    EXPECT_LE(used1 + 100 * 256, used0); // freed pool bytes no longer count as used

    void* big = MemoryPoolsAlloc(8 << 20);
    uint64_t used2, free2, peak2;
    MemoryManager_GetHeapTotals(&used2, &free2, &peak2);
    EXPECT_GE(used2, used1 + (8 << 20));
    EXPECT_GE(peak2, peak1 + (8 << 20) > peak1 ? peak2 : peak1);
    EXPECT_GE(peak2, static_cast<uint64_t>(8 << 20));
    MemoryManager_Free(big);
    uint64_t used3, free3, peak3;
    MemoryManager_GetHeapTotals(&used3, &free3, &peak3);
    EXPECT_EQ(peak3, peak2); // the peak stays
    EXPECT_LT(used3, used2);
}

// Pool blocks are plain blocks of the manager: the peak of the bytes held covers every pool.
TEST_F(MemoryPools, PeakCountsThePoolBlocks) {
    std::vector<void*> blocks;
    for (int i = 0; i < 60000; ++i)
        blocks.push_back(MemoryPoolsAlloc(512)); // 30 MB of pool elements, more than any test holds in plain blocks
    uint64_t used, free, peak;
    MemoryManager_GetHeapTotals(&used, &free, &peak);
    EXPECT_GE(peak, MemoryManager_PoolBytes());
    for (void* block : blocks)
        MemoryManager_Free(block);
}

TEST_F(MemoryPools, DumpMemoryReportsNonZeroTotals) {
    void* element = MemoryPoolsAlloc(64);
    MemoryManager_Free(element); // at least one free pool byte
    std::vector<std::pair<std::string, int64_t>> seen;
    testing::internal::CaptureStdout();
    MemoryManager_DumpMemory(
        [](void* user, const char* key, int64_t value) {
            // Runs under the manager's lock, like the struct-building callback of the debug built-in.
            auto* list = static_cast<std::vector<std::pair<std::string, int64_t>>*>(user);
            list->emplace_back(key, value);
        },
        &seen, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // quiet
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "totalUsed");
    EXPECT_EQ(seen[1].first, "free");
    EXPECT_EQ(seen[2].first, "peakUsage");
    for (const auto& [key, value] : seen)
        EXPECT_GT(value, 0) << key;

    testing::internal::CaptureStdout();
    MemoryManager_DumpMemory(nullptr, nullptr, false);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Total memory used = ", 0), 0u) << printed;
    EXPECT_NE(printed.find("\nFree memory = "), std::string::npos);
    EXPECT_NE(printed.find("MB\nPeak memory used = "), std::string::npos);
}

TEST_F(MemoryPools, ThreadsAllocateAndFreeEachOthersBlocks) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    constexpr size_t kSizes[] = {8, 13, 16, 32, 48, 64, 100, 128, 200, 256, 300, 512, 513, 900, 16384, 20000};
    std::atomic<void*> exchange[64] = {};
    std::atomic<int> failures{0};

    // A block holds its size, then bytes derived from it, so corruption or a mix-up shows on the other side.
    auto fill = [](void* block, size_t size) {
        std::memcpy(block, &size, sizeof size);
        std::memset(static_cast<uint8_t*>(block) + sizeof size, static_cast<int>(size & 0xFF),
                    size - sizeof size);
    };
    auto intact = [](void* block) {
        size_t size;
        std::memcpy(&size, block, sizeof size);
        const auto* bytes = static_cast<const uint8_t*>(block);
        for (size_t i = sizeof size; i < size; ++i)
            if (bytes[i] != (size & 0xFF)) return false;
        return true;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int round = 0; round < kRounds; ++round) {
                size_t size = kSizes[random() % std::size(kSizes)];
                void* block = MemoryPoolsAlloc(size);
                fill(block, size);
                if (round % 7 == 0) {
                    size = kSizes[random() % std::size(kSizes)];
                    block = Realloc(block, size);
                    fill(block, size);
                }
                void* other = exchange[random() % std::size(exchange)].exchange(block);
                if (!other) continue;
                if (!intact(other)) failures.fetch_add(1);
                MemoryManager_Free(other);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::atomic<void*>& slot : exchange) {
        if (void* block = slot.load()) {
            EXPECT_TRUE(intact(block));
            MemoryManager_Free(block);
        }
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(MemoryPools, ElementsFreedOnAFinishedThreadAreHandedOutAgain) {
    std::vector<void*> fromThread;
    uint64_t used0, free0, peak0;
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            fromThread.push_back(MemoryPoolsAlloc(16384));
        MemoryManager_GetHeapTotals(&used0, &free0, &peak0);
        for (void* block : fromThread)
            MemoryManager_Free(block); // kept by the thread until it ends
    }).join();
    uint64_t used1, free1, peak1;
    MemoryManager_GetHeapTotals(&used1, &free1, &peak1);
    // The finished thread's elements are free and counted once (the thread's own records add a little).
    EXPECT_GE(free1, free0 + 5 * 16384);
    EXPECT_LT(free1, free0 + 6 * 16384);

    // More than this thread's own list of the class can hold, so that the pool, where the finished
    // thread's list went, is reached, and more than that list held.
    std::vector<void*> here;
    for (uint32_t i = 0; i < (kSizeClassCacheLimit[7] << kSizeClassCacheMaxGrowth[7]) + 64; ++i)
        here.push_back(MemoryPoolsAlloc(16384));
    for (void* block : fromThread)
        EXPECT_NE(std::find(here.begin(), here.end(), block), here.end());
    for (void* block : here)
        MemoryManager_Free(block);
}

TEST_F(MemoryPools, ManyBlocksKeptByAThreadCountAsFreeOnce) {
    constexpr size_t kBlocks = 3000; // far more than a thread's list holds at first
    uint64_t used, freeLive, freeKept, peak;
    std::thread([&] {
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i)
            blocks.push_back(MemoryPoolsAlloc(64));
        MemoryManager_GetHeapTotals(&used, &freeLive, &peak);
        for (void* block : blocks)
            MemoryManager_Free(block);
        MemoryManager_GetHeapTotals(&used, &freeKept, &peak);
        // Kept on the thread's own list, and handed out again from it.
        EXPECT_EQ(freeKept, freeLive + kBlocks * 64);
        for (size_t i = 0; i < kBlocks; ++i)
            blocks[i] = MemoryPoolsAlloc(64);
        for (void* block : blocks)
            MemoryManager_Free(block);
    }).join();
    uint64_t freeAfter;
    MemoryManager_GetHeapTotals(&used, &freeAfter, &peak);
    // Handed back to the pool when the thread ended, still counted once (the thread's own records and
    // its start on this thread move a few small elements).
    EXPECT_NEAR(static_cast<double>(freeAfter), static_cast<double>(freeKept), 4096.0);
}

// A private pool of the kind the value pool and the interpreter stacks use. Static, so that its blocks stay
// reachable for the leak checker.
CBucket<64, 1024, nullptr> g_privatePool;

TEST_F(MemoryPools, PrivatePoolCarvesMarkedBlocksAndRefusesForeignElements) {
    auto* first = static_cast<uint8_t*>(g_privatePool.Alloc());
    auto* second = static_cast<uint8_t*>(g_privatePool.Alloc());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first - second, 64); // highest address first
    EXPECT_EQ(Address(first) % 64, 0u);
    for (int i = 8; i < 64; ++i)
        ASSERT_EQ(second[i], 0x78) << i; // fresh memory is marked
    EXPECT_EQ(g_privatePool.UsedCount(), 2);
    EXPECT_EQ(g_privatePool.FreeCount(), 1024 / 64 - 1 - 2);

    std::vector<void*> more;
    for (int i = 0; i < 20; ++i)
        more.push_back(g_privatePool.Alloc()); // a second block
    EXPECT_EQ(g_privatePool.FreeCount(), 2 * 15 - 22);

    void* stranger = MemoryPoolsAlloc(64);
    EXPECT_FALSE(g_privatePool.Free(stranger));
    MemoryManager_Free(stranger);
    EXPECT_TRUE(g_privatePool.Free(first));
    EXPECT_TRUE(g_privatePool.Free(second));
    for (void* element : more)
        EXPECT_TRUE(g_privatePool.Free(element));
    EXPECT_EQ(g_privatePool.UsedCount(), 0);
    EXPECT_EQ(g_privatePool.FreeCount(), 30);
    g_privatePool.CheckFreeAll();
    EXPECT_EQ(g_privatePool.Alloc(), static_cast<void*>(more.back()));
}

#ifdef HC_ASAN
// Under AddressSanitizer pooled memory is still checked. A freed element is only watched until the pool
// hands it out again, so the freed one here is of a class that the death-test machinery does not use.
TEST_F(MemoryPools, SanitizerSeesMisuseOfPoolElements) {
    auto* element = static_cast<volatile uint8_t*>(MemoryPoolsAlloc(300));
    element[299] = 1;
    EXPECT_DEATH(element[300] = 1, "use-after-poison"); // past the request, inside the 512 class
    MemoryManager_Free(const_cast<uint8_t*>(element));

    auto* page = static_cast<volatile uint8_t*>(MemoryPoolsAlloc(16384));
    MemoryManager_Free(const_cast<uint8_t*>(page));
    EXPECT_DEATH(page[100] = 1, "use-after-poison");
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            MemoryManager_Free(const_cast<uint8_t*>(page));
        },
        "pool element freed twice");

    auto* plain = static_cast<volatile uint8_t*>(MemoryPoolsAlloc(1000));
    EXPECT_DEATH(plain[-1] = 1, "use-after-poison"); // into the header
    EXPECT_DEATH(plain[1000] = 1, "heap-buffer-overflow");
    MemoryManager_Free(const_cast<uint8_t*>(plain));
}

CBucket<64, 1024, nullptr> g_corruptedPool;

TEST_F(MemoryPools, CorruptFreeListIsFatal) {
    void* element = g_corruptedPool.Alloc();
    g_corruptedPool.Free(element);
    static uint8_t outside[64];
    Asan_PokePointer(element, outside);
    // The report goes to the release console (standard output), which the child sends to standard error.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            g_corruptedPool.CheckFreeAll();
        },
        "free element outside every block");
}
#endif

} // namespace
