// PNG encoding and decoding in memory when the heap refuses blocks.
#include "gfx/image/png_decode.h"
#include "gfx/image/png_encode.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the out-of-memory handler of the main thread raises, here a plain exception.
struct PngRefusalRaised {};

std::vector<uint8_t> PngRefusalPixels() {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7919 % 251);
    return pixels;
}

// Every refused block of the output, at each point the encode asks for one, fails the encode with an
// empty answer: nothing is thrown through libpng and libpng's records are released (the leak check
// at exit would name them).
TEST(PngRefusedBlocks, ARefusedOutputBlockFailsTheEncodeInsteadOfThrowing) {
    const std::vector<uint8_t> pixels = PngRefusalPixels();
    const std::vector<uint8_t> whole = PNG_EncodeRGBA(pixels.data(), 64, 64);
    ASSERT_FALSE(whole.empty());
    bool completed = false;
    for (int64_t allowed = 0; allowed < 64 && !completed; ++allowed) {
        std::vector<uint8_t> encoded;
        bool threw = false;
        testing::internal::CaptureStdout(); // the reports of the refusals
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            encoded = PNG_EncodeRGBA(pixels.data(), 64, 64);
        } catch (...) {
            threw = true;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(threw) << allowed;
        completed = !encoded.empty();
        if (completed) {
            EXPECT_EQ(encoded, whole) << allowed;
        }
    }
    EXPECT_TRUE(completed);
}

// On the thread whose refusals raise a script error, a block libpng asks for while it decodes is
// refused as libpng's own error (the decode answers null), and an error raised between libpng's calls
// leaves the decode with its records released.
TEST(PngRefusedBlocks, ARefusedBlockWhileDecodingNeverRaisesThroughLibpng) {
    const std::vector<uint8_t> pixels = PngRefusalPixels();
    const std::vector<uint8_t> file = PNG_EncodeRGBA(pixels.data(), 64, 64);
    ASSERT_FALSE(file.empty());
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) { throw PngRefusalRaised{}; });
    bool completed = false;
    for (int64_t allowed = 0; allowed < 64 && !completed; ++allowed) {
        int width = 0, height = 0;
        uint8_t* decoded = nullptr;
        const int64_t held = MemoryManager_ThreadBlocksHeld();
        testing::internal::CaptureStdout();
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            decoded = ReadPNGFile(file.data(), file.size(), &width, &height, false);
        } catch (const PngRefusalRaised&) {
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        testing::internal::GetCapturedStdout();
        completed = decoded != nullptr;
        if (completed) {
            EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + pixels.size()), pixels) << allowed;
        }
        MemoryManager_Free(decoded);
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << "released: " << allowed;
    }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    EXPECT_TRUE(completed);
}

} // namespace
