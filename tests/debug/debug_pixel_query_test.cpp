// The debugger's pixel request on the offscreen device: a texture read back whole as RGBA, and -1 for
// what cannot be read (an unknown id, or any thread but the main thread, which owns the device).
#include "base/threads/thread.h"
#include "debug/query/debug_queries.h"
#include "gfx/gfx_device.h"
#include "gfx/texture/texture.h"
#include "io/buffer/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

class DebugPixelQuery : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        // The thread that runs the test is recorded as the main one, so Ask called straight from a
        // test body may read the texture, while a thread started by the test may not.
        Thread_RecordMainThread();
    }
    void TearDown() override {
        GR_Texture_FreeAll();
        GfxDeviceTest::TearDown();
    }

    // The reply to one pixel request of (id, texture flag) pairs.
    static std::vector<uint8_t> Ask(const std::vector<uint32_t>& pairs) {
        // The leading word counts pairs, not words: six words in the list give a count of 3.
        std::vector<uint32_t> words{static_cast<uint32_t>(pairs.size() / 2)};
        words.insert(words.end(), pairs.begin(), pairs.end());
        Buffer_Standard in(words.data(), static_cast<int32_t>(words.size() * 4), buffer_fixed, 1, false);
        Buffer_Standard out(16, buffer_grow, 1);
        DebugLinkView link{true, 0, 0, 100000, nullptr, nullptr};
        Debug_WriteQuery(18, &in, &out, link);
        // The buffer grows past its 16 bytes as needed, so the position, not the capacity, marks
        // the end of the reply.
        return std::vector<uint8_t>(out.data, out.data + out.position);
    }

    static std::vector<int32_t> Words(const std::vector<uint8_t>& bytes, size_t count) {
        std::vector<int32_t> words(count);
        std::memcpy(words.data(), bytes.data(), count * 4);
        return words;
    }
};

TEST_F(DebugPixelQuery, ATextureIsReadBackWholeAndAnUnknownOneAnswersMinusOne) {
    std::vector<uint8_t> pixels(2 * 3 * 4);
    // The bytes run from 1 to 208 without wrapping, so no two are equal and a swapped row or
    // channel would show.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 9 + 1);
    const int texture = GR_Texture_CreateFromRGBA(2, 3, pixels.data(), static_cast<int>(pixels.size()));
    ASSERT_GE(texture, 0);

    const std::vector<uint8_t> reply = Ask({static_cast<uint32_t>(texture), 1, 999, 1, 999, 0});
    // The count takes 4 bytes, the texture's five head words 20 and its pixels 24; each item that
    // cannot be read adds one word, 56 bytes in total.
    ASSERT_EQ(reply.size(), 4 + 20 + pixels.size() + 4 + 4);
    EXPECT_EQ(Words(reply, 6), (std::vector<int32_t>{3, texture, -1, 2, 3, 24}));
    EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 24, reply.begin() + 24 + 24), pixels);
    int32_t tail[2];
    // The two failed items follow the pixels, at 24 + 24 = 48.
    std::memcpy(tail, reply.data() + 48, sizeof(tail));
    EXPECT_EQ(tail[0], -1) << "no such texture";
    EXPECT_EQ(tail[1], -1) << "no such surface";
}

TEST_F(DebugPixelQuery, OffTheMainThreadEveryItemAnswersMinusOne) {
    const std::vector<uint8_t> pixels(4 * 4, 200);
    const int texture = GR_Texture_CreateFromRGBA(2, 2, pixels.data(), static_cast<int>(pixels.size()));
    std::vector<uint8_t> reply;
    // The texture is made on the main thread and just the request runs on the worker. The join
    // must come before the reply is read, since the worker assigns it by reference.
    std::thread worker([&] { reply = Ask({static_cast<uint32_t>(texture), 1}); });
    worker.join();
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(Words(reply, 2), (std::vector<int32_t>{1, -1}));
}

} // namespace
