/*
 * Checks the memory manager from the caller's side: what its allocate, resize and free calls
 * return, what the blocks hold, and what is printed or reported when a request fails. The operator
 * new and delete forms are held to the same behaviour, with their own rules for size zero and for
 * failure. Failure tests use a request too large to serve, or a per-thread countdown that refuses
 * requests. They share one static message log, which the fixture empties and connects before a
 * test and disconnects afterwards.
 */
#include "base/memory/memory_manager.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kHuge = SIZE_MAX - 8; // its header cannot be added: fails without touching the heap

// Contents are unspecified unless clear is set, so tests that compare bytes later fill the block
// first.
void* Alloc(size_t size, bool clear = false) {
    return MemoryManager_Alloc(size, __FILE__, __LINE__, clear);
}

// The handler is a plain function pointer with no user argument, so its log has to be static. Text
// and number are joined with a bar, letting one string comparison check both.
struct OutOfMemoryLog {
    static inline std::vector<std::string> messages;
    static void Handler(const char* message, int number) {
        messages.push_back(std::string(message) + "|" + std::to_string(number));
    }
};

class MemoryManagerOutOfMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        OutOfMemoryLog::messages.clear();
        MemoryManager_SetOutOfMemoryHandler(&OutOfMemoryLog::Handler);
    }
    void TearDown() override { MemoryManager_SetOutOfMemoryHandler(nullptr); }
};

TEST(MemoryManagerPlain, SizeZeroIsNullAndFreeOfNullIsIgnored) {
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(MemoryManager_AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
    MemoryManager_Free(nullptr);
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
}

TEST(MemoryManagerPlain, ClearedBlockIsZeroAndCarriesHeader) {
    // 600 is past the 512-byte class, so this is a plain block with a header whether or not the
    // pools are on. A pool element would make IsAllocated answer false.
    auto* block = static_cast<uint8_t*>(Alloc(600, true));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_TRUE(MemoryManager_IsAllocated(block));
    MemoryManager_Free(block);
}

TEST(MemoryManagerPlain, ForeignPointersAreNotTheManagers) {
    void* foreign = std::malloc(64);
    std::memset(foreign, 0xAB, 64);
    EXPECT_FALSE(MemoryManager_IsAllocated(foreign));
    // Refusal returns null without freeing, so the malloc block still belongs to the test and has
    // to be released below.
    EXPECT_EQ(MemoryManager_Realloc(foreign, 128, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(foreign)[63], 0xAB); // untouched
    MemoryManager_Free(foreign);                         // reaches the system heap's free
}

TEST(MemoryManagerPlain, ReallocOfAMiddlePointerIsRefusedWithAMessage) {
    auto* block = static_cast<uint8_t*>(Alloc(1000));
    // The bytes in front of block + 40 belong to the block itself. Zeroing them means a header
    // check there reads zeros and not leftovers from an earlier use.
    std::memset(block, 0, 1000);
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MemoryManager_Realloc(block + 40, 2000, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Why are we reallocing a block that we didn't alloc?!\n");
    DebugConsole().SetAvailable(false);
    MemoryManager_Free(block);
}

TEST(MemoryManagerPlain, ReallocKeepsContentsAndFailureKeepsTheBlock) {
    auto* block = static_cast<uint8_t*>(Alloc(700));
    for (int i = 0; i < 700; ++i)
        block[i] = static_cast<uint8_t>(i);

    EXPECT_EQ(MemoryManager_Realloc(block, 700, __FILE__, __LINE__), block);
    // Once this succeeds the old pointer is stale; only grown may be used from here on.
    auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(block, 5000, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(grown[i], static_cast<uint8_t>(i));
    for (int i = 700; i < 5000; ++i)
        ASSERT_EQ(grown[i], 0); // new blocks are cleared

    void* held = grown;
    // The in-place form takes the address of the caller's pointer and rewrites it only on success,
    // so held still names the 5000-byte block after this refusal.
    EXPECT_EQ(MemoryManager_ReallocInPlace(&held, kHuge, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(held, grown); // a failed resize does not lose the block
    EXPECT_EQ(grown[699], static_cast<uint8_t>(699));

    auto* shrunk = static_cast<uint8_t*>(MemoryManager_ReallocInPlace(&held, 600, __FILE__, __LINE__));
    EXPECT_EQ(held, shrunk);
    EXPECT_EQ(shrunk[599], static_cast<uint8_t>(599));
    // Resizing to zero frees the block and stores null in held, which is why no Free follows.
    EXPECT_EQ(MemoryManager_ReallocInPlace(&held, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(held, nullptr);
}

TEST(MemoryManagerPlain, ReallocOfNullAllocatesCleared) {
    auto* block = static_cast<uint8_t*>(MemoryManager_Realloc(nullptr, 900, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0] | block[899], 0);
    MemoryManager_Free(block);
}

TEST(MemoryManagerPlain, AlignedBlocksOfEveryAlignment) {
    for (size_t alignment : {1u, 16u, 32u, 64u, 4096u}) {
        void* block = MemoryManager_AllocAligned(1000, alignment, __FILE__, __LINE__, true);
        ASSERT_NE(block, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        EXPECT_TRUE(MemoryManager_IsAllocated(block)) << alignment;
        // Filling all 1000 bytes lets the check of byte 999 after the resize show that the copy
        // began at the aligned address and ran to the end.
        std::memset(block, 0x5A, 1000);
        auto* moved = static_cast<uint8_t*>(MemoryManager_Realloc(block, 3000, __FILE__, __LINE__));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved[999], 0x5A);
        MemoryManager_Free(moved);
    }
    // 48 is a multiple of 16 but not a power of two, so it is refused.
    EXPECT_EQ(MemoryManager_AllocAligned(100, 48, __FILE__, __LINE__, false), nullptr);
}

TEST_F(MemoryManagerOutOfMemory, FailureReportsToTheHandlerOnItsThreadOnly) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Alloc(kHuge), nullptr);
    // This refusal also returns null but must not reach the handler, so the log stays at one
    // entry. Joining before the capture ends keeps the thread's output inside it.
    std::thread([] { EXPECT_EQ(Alloc(kHuge), nullptr); }).join();
    const std::string report = testing::internal::GetCapturedStdout();
    ASSERT_EQ(OutOfMemoryLog::messages.size(), 1u);
    EXPECT_EQ(OutOfMemoryLog::messages[0],
              "Memory allocation failed: Attempting to allocate " + std::to_string(kHuge) + " bytes\n|1");
    EXPECT_NE(report.find("Total memory used = "), std::string::npos);
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(OutOfMemoryLog::messages.size(), 1u); // size 0 is no failure
}

// A size past the largest block (a script count times an element size) is exhaustion, even where the
// system would hand out that much address space.
TEST_F(MemoryManagerOutOfMemory, ABlockPastTheLargestIsRefusedAsExhaustion) {
    testing::internal::CaptureStdout();
    // The literal below fixes the limit: 2147418113 is one past 2147418112, which is 65536 short
    // of 2 GiB. Changing the constant means changing that text.
    EXPECT_EQ(Alloc(kMemoryManagerLargestBlock + 1, true), nullptr);
    // The text is not needed, but the capture must be closed before another can start.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(OutOfMemoryLog::messages.size(), 1u);
    EXPECT_EQ(OutOfMemoryLog::messages[0], "Memory allocation failed: Attempting to allocate 2147418113 bytes\n|1");
}

TEST_F(MemoryManagerOutOfMemory, OperatorNewThrowsAfterTheReportAndNeverAnswersNull) {
    volatile size_t huge = kHuge;
    EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](huge), std::bad_alloc);
    EXPECT_THROW((void)::operator new (huge, std::align_val_t{64}), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(OutOfMemoryLog::messages.size(), 3u) << "the nothrow form prints the totals only";
}

// The nothrow forms answer null even where the handler raises: an exception may not leave them.
TEST_F(MemoryManagerOutOfMemory, NothrowFormsAnswerNullWhenTheHandlerRaises) {
    // Replaces the fixture's handler for this test; TearDown removes it. The thrown int differs
    // from std::bad_alloc, so the last check can tell whose exception came out.
    MemoryManager_SetOutOfMemoryHandler([](const char*, int number) { throw number; });
    volatile size_t huge = kHuge;
    testing::internal::CaptureStdout();
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new (huge, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_THROW((void)::operator new(huge), int) << "the throwing forms still run the handler";
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Total memory used = "), std::string::npos);
}

// The countdown serves the next requests and refuses every later one, pool elements included, as an
// exhausted heap: the report runs, and a handler whose own requests are refused is not entered again.
TEST_F(MemoryManagerOutOfMemory, CountdownRefusesEveryRequestAfterTheAllowedOnes) {
    static int entered = 0;
    // The counter is static because a lambda without captures is needed as the handler; resetting
    // it keeps repeated runs correct.
    entered = 0;
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) {
        ++entered;
        EXPECT_EQ(Alloc(24), nullptr);
    });
    MemoryManager_Enable();
    testing::internal::CaptureStdout();
    const int64_t held = MemoryManager_ThreadBlocksHeld();
    for (size_t size : {size_t{8}, size_t{200}, size_t{1000}, size_t{16384}, size_t{100000}}) {
        void* warm = Alloc(size); // an element of the class now waits on this thread's own list
        MemoryManager_Free(warm);
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        // No checks are made until the countdown is off again, since a failing check builds its
        // message on the heap and would be refused or counted. The first allocation and the resize
        // use up the two allowed requests.
        MemoryManager_SetThreadHeapCountdown(2);
        void* first = Alloc(size);
        void* second = MemoryManager_Realloc(first, size * 2, __FILE__, __LINE__);
        void* third = Alloc(size);
        void* aligned = MemoryManager_AllocAligned(size, 64, __FILE__, __LINE__, false);
        MemoryManager_SetThreadHeapCountdown(-1);
        EXPECT_NE(first, nullptr) << size;
        EXPECT_NE(second, nullptr) << size;
        EXPECT_EQ(third, nullptr) << size;
        EXPECT_EQ(aligned, nullptr) << size;
        // Two served, two refused and one made by the handler give 5. A second handler run for the
        // same size would make it 6.
        EXPECT_EQ(MemoryManager_ThreadAllocationCount() - before, 5u) << "the handler's own request too: " << size;
        // The resize consumed first and refused requests hold nothing, so second is the one block
        // left over.
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held + 1) << size;
        MemoryManager_Free(second);
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << size;
        void* after = Alloc(size);
        EXPECT_NE(after, nullptr) << "switched off: " << size;
        MemoryManager_Free(after);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(entered, 5) << "once per refused report, never from inside the handler";
}

TEST(MemoryManagerOperatorNew, ZeroSizeGivesUniqueBlocksAndMemoryIsCleared) {
    void* a = ::operator new(0);
    void* b = ::operator new[](0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    // Unlike Alloc(0), which is null, operator new must return a distinct non-null pointer for
    // size zero while both blocks live.
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete[](b);

    for (size_t size : {24u, 700u, 20000u}) {
        auto* bytes = static_cast<uint8_t*>(::operator new(size));
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(bytes[i], 0) << size << " " << i;
        std::memset(bytes, 0xEE, size);
        ::operator delete(bytes, size);
    }
}

TEST(MemoryManagerOperatorNew, OverAlignedTypesAreAligned) {
    struct alignas(256) Wide {
        char bytes[300];
    };
    // Alignment rounds the 300 bytes up to a 512-byte element, so an aligned start puts all five
    // at multiples of 256.
    std::vector<Wide> wides(5);
    for (const Wide& wide : wides)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&wide) % 256, 0u);
    auto* one = new Wide;
    // A pool element has no header and fails the first test, so correct alignment is accepted
    // instead.
    EXPECT_TRUE(MemoryManager_IsAllocated(one) || reinterpret_cast<uintptr_t>(one) % 256 == 0);
    delete one;
}

TEST(MemoryManagerOperatorNew, GoesThroughTheManager) {
    auto* text = new std::string(2000, 'x');
    // 2000 characters do not fit inside the string object, so data() is a separate block, large
    // enough to be a plain one with a header.
    EXPECT_TRUE(MemoryManager_IsAllocated(text->data()));
    delete text;
}

} // namespace
