// PNG encoding into memory when the heap refuses blocks.
#include "gfx/image/png_encode.h"

#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every refused block of the output, at each point the encode asks for one, fails the encode with an
// empty answer: nothing is thrown through libpng and libpng's records are released (the leak check
// at exit would name them).
TEST(PngEncode, ARefusedOutputBlockFailsTheEncodeInsteadOfThrowing) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7919 % 251);
    const std::vector<uint8_t> whole = PNG_EncodeRGBA(pixels.data(), 64, 64);
    ASSERT_FALSE(whole.empty());
    testing::internal::CaptureStdout();
    bool completed = false;
    for (int64_t allowed = 0; allowed < 64 && !completed; ++allowed) {
        std::vector<uint8_t> encoded;
        MemoryManager_SetThreadHeapCountdown(allowed);
        EXPECT_NO_THROW(encoded = PNG_EncodeRGBA(pixels.data(), 64, 64)) << allowed;
        MemoryManager_SetThreadHeapCountdown(-1);
        completed = !encoded.empty();
        if (completed) {
            EXPECT_EQ(encoded, whole) << allowed;
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(completed);
}

} // namespace
