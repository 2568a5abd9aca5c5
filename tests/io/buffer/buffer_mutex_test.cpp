// The extension interface's buffer entries against the frame's holding of the buffer mutex (the lock
// Run_Frame takes from the audio tick to the end of Draw). Also built alone under ThreadSanitizer
// (scripts/test).
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

class BufferMutex : public ::testing::Test {
  protected:
    void SetUp() override { Buffer_InitMutexes(); }
    void TearDown() override { Buffer_FreeAll(); }
};

} // namespace

TEST_F(BufferMutex, AnExtensionWriteWaitsWhileTheFrameHoldsTheBufferMutex) {
    const int32_t id = Buffer_Create(8, buffer_fixed, 1);
    std::atomic<bool> written{false};
    g_BufferMutex.Lock();
    std::thread extension([&] {
        EXPECT_EQ(Buffer_ExtensionWrite(id, "EXT", 3, 2, false, false), 5);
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
    EXPECT_EQ(Buffer_ExtensionWrite(99, "x", 1, 0, false, false), -1);
}

TEST_F(BufferMutex, FramesAndExtensionThreadsTakeTurnsOnOneBuffer) {
    const int32_t id = Buffer_Create(0, buffer_grow, 1);
    constexpr int kFrames = 200;
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread extension([&] {
        for (int round = 0; !done; round = ++rounds) {
            const uint8_t byte = static_cast<uint8_t>(round);
            Buffer_ExtensionWrite(id, &byte, 1, round % 64, true, false);
            int32_t size = 0;
            MemoryManager_Free(Buffer_ExtensionCopyOut(id, &size));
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
    int32_t size = 0;
    MemoryManagerPtr<uint8_t> copy(Buffer_ExtensionCopyOut(id, &size));
    EXPECT_EQ(size, Buffer_GetFromIndex(id)->usedSize);
    EXPECT_EQ(Buffer_ExtensionCopyOut(99, &size), nullptr);
    EXPECT_EQ(size, 0);
}
