// The extension interface's buffer entries, as the runner interface hands them to native libraries,
// against the frame's holding of the buffer mutex (the lock Run_Frame takes from the audio tick to the
// end of Draw). Also built alone under ThreadSanitizer (scripts/test).
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/extension_link.h"
#include "script/extensions/runner_interface.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/memory_manager_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class BufferMutex : public ::testing::Test {
  protected:
    void SetUp() override {
        Buffer_InitMutexes();
        Io_ExtensionServices().fillRunnerInterface(&table);
    }
    void TearDown() override { Buffer_FreeAll(); }

    QXRunnerInterface table{};
};

} // namespace

TEST_F(BufferMutex, AnExtensionWriteWaitsWhileTheFrameHoldsTheBufferMutex) {
    const int32_t id = Buffer_Create(8, buffer_fixed, 1);
    std::atomic<bool> written{false};
    g_BufferMutex.Lock();
    std::thread extension([&] {
        EXPECT_EQ(table.BufferWrite(id, 2, "EXT", 3, false, false), 5);
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written) << "the write waits for the frame";
    // The frame goes on using the buffer meanwhile.
    std::memcpy(Buffer_GetFromIndex(id)->data, "frame!!!", 8);
    g_BufferMutex.Unlock();
    extension.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_GetFromIndex(id)->data), 8), "frEXT!!!");
    EXPECT_EQ(table.BufferWrite(99, 0, "x", 1, false, false), -1);
}

// The write entry copies as buffer copies do: a fixed buffer takes what fits, a negative offset counts
// as 0, the wrap flag continues at the start, and only a grow buffer grows.
TEST_F(BufferMutex, AnExtensionWriteTakesWhatFitsAndWrapsWhenAsked) {
    const int32_t fixed = Buffer_Create(8, buffer_fixed, 1);
    EXPECT_EQ(table.BufferWrite(fixed, 6, "abcd", 4, true, false), 8);
    EXPECT_EQ(table.BufferWrite(fixed, -3, "xy", 2, false, false), 2);
    EXPECT_EQ(table.BufferWrite(fixed, 7, "123", 3, false, true), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_GetFromIndex(fixed)->data), 8),
              std::string("23\0\0\0\0a1", 8));
    EXPECT_EQ(Buffer_GetFromIndex(fixed)->size, 8);
    EXPECT_EQ(table.BufferWrite(fixed, 8, "z", 1, false, false), -1) << "past the end";

    const int32_t grow = Buffer_Create(0, buffer_grow, 1);
    EXPECT_EQ(table.BufferWrite(grow, 2, "abc", 3, true, false), 5);
    EXPECT_EQ(Buffer_GetFromIndex(grow)->size, 5);
    EXPECT_EQ(Buffer_GetFromIndex(grow)->usedSize, 5);

    void* copy = nullptr;
    int32_t size = -1;
    ASSERT_TRUE(table.BufferCopyOut(grow, &copy, &size));
    MemoryManagerPtr<uint8_t> owned(static_cast<uint8_t*>(copy));
    EXPECT_EQ(std::string(static_cast<char*>(copy), size), std::string("\0\0abc", 5));
    EXPECT_FALSE(table.BufferCopyOut(99, &copy, &size));

    // A copy the heap refuses is a failure, not an empty buffer.
    MemoryManager_SetThreadHeapCountdown(0);
    const bool refused = table.BufferCopyOut(grow, &copy, &size);
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_FALSE(refused);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(BufferMutex, FramesAndExtensionThreadsTakeTurnsOnOneBuffer) {
    const int32_t id = Buffer_Create(0, buffer_grow, 1);
    constexpr int kFrames = 200;
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread extension([&] {
        for (int round = 0; !done; round = ++rounds) {
            const uint8_t byte = static_cast<uint8_t>(round);
            table.BufferWrite(id, round % 64, &byte, 1, true, false);
            void* copy = nullptr;
            int32_t size = 0;
            if (table.BufferCopyOut(id, &copy, &size)) MemoryManager_Free(copy);
        }
    });
    for (int frame = 0; frame < kFrames || rounds < 10; ++frame) {
        g_BufferMutex.Lock();
        IBuffer* buffer = Buffer_GetFromIndex(id);
        buffer->Seek(0, 0);
        buffer->WriteBytes("frame", 1, 5);
        buffer->Resize(buffer->size + 1);
        g_BufferMutex.Unlock();
    }
    done = true;
    extension.join();
    EXPECT_GE(Buffer_GetFromIndex(id)->size, kFrames);
    void* copy = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(table.BufferCopyOut(id, &copy, &size));
    MemoryManager_Free(copy);
    EXPECT_EQ(size, Buffer_GetFromIndex(id)->usedSize);
}

// A library thread makes buffers (growing the table more than once) while the main thread looks ids up:
// every id handed out names its buffer at once, and an unknown kind is refused there without a script
// error, which only the main thread could raise.
TEST_F(BufferMutex, AnExtensionThreadCreatesBuffersWhileTheMainThreadLooksThemUp) {
    int32_t highest = -1, capacity = 0;
    Buffer_Count(&highest, &capacity);
    const int count = capacity * 2 + 40;
    std::vector<std::atomic<int32_t>> ids(static_cast<size_t>(count));
    std::atomic<int> made{0};
    std::thread extension([&] {
        EXPECT_EQ(table.BufferCreate(1, 7, 1), -1);
        for (int i = 0; i < count; ++i) {
            ids[static_cast<size_t>(i)] = table.BufferCreate(1, buffer_fixed, 1);
            made = i + 1;
        }
    });
    int checked = 0;
    while (checked < count) {
        const int ready = made;
        for (int i = 0; i < ready; ++i) {
            const IBuffer* buffer = Buffer_GetFromIndex(ids[static_cast<size_t>(i)]);
            ASSERT_NE(buffer, nullptr) << i;
            EXPECT_EQ(buffer->size, 1);
        }
        checked = ready;
    }
    extension.join();
    Buffer_Count(&highest, &capacity);
    EXPECT_GE(capacity, count);
}
