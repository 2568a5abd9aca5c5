// The GIF colour quantiser: a fixed picture gives a fixed palette (a golden digest of the sorted map),
// every pixel maps to its nearest entry, and small frames still learn.
#include "gfx/image/gif_quantizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A 64 x 64 picture of two gradients and a few flat patches.
std::vector<uint8_t> Picture(int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>((x / 16 + y / 16) % 2 ? 200 : 30);
            p[3] = 255;
        }
    return pixels;
}

uint32_t Digest(const GifQuantizer& q) {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < GifQuantizer::kNetSize; ++i) {
        uint8_t rgb[3];
        q.Colour(i, rgb);
        for (uint8_t c : rgb)
            hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

TEST(GifQuantizerTest, AFixedPictureGivesTheGoldenPalette) {
    const std::vector<uint8_t> pixels = Picture(64, 64);
    GifQuantizer q(pixels.data(), 64 * 64);
    q.Run();
    EXPECT_EQ(Digest(q), 1908651746u);
    uint8_t previous[3] = {0, 0, 0};
    for (int i = 0; i < GifQuantizer::kNetSize; ++i) {
        uint8_t rgb[3];
        q.Colour(i, rgb);
        EXPECT_GE(rgb[1], previous[1]) << "sorted by green at " << i;
        previous[1] = rgb[1];
    }
    // Every pixel maps to an entry no farther than any other entry (the search is exact).
    for (size_t p = 0; p < pixels.size(); p += 4 * 37) {
        const int r = pixels[p], g = pixels[p + 1], b = pixels[p + 2];
        const int chosen = q.MapColour(r, g, b);
        auto distance = [&](int i) {
            uint8_t rgb[3];
            q.Colour(i, rgb);
            return std::abs(rgb[0] - r) + std::abs(rgb[1] - g) + std::abs(rgb[2] - b);
        };
        for (int i = 0; i < GifQuantizer::kNetSize; ++i)
            ASSERT_LE(distance(chosen), distance(i)) << "pixel " << p / 4;
    }
}

TEST(GifQuantizerTest, FramesUnderThreeThousandPixelsStillLearn) {
    // 600 pixels give 20 samples, fewer than the 100 cycles: the rates must decay without a zero cycle.
    std::vector<uint8_t> pixels(600 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 250, pixels[i + 1] = 10, pixels[i + 2] = 10, pixels[i + 3] = 255;
    GifQuantizer q(pixels.data(), 600);
    q.Run();
    uint8_t rgb[3];
    q.Colour(q.MapColour(250, 10, 10), rgb);
    EXPECT_NEAR(rgb[0], 250, 2);
    EXPECT_NEAR(rgb[1], 10, 2);
    EXPECT_NEAR(rgb[2], 10, 2);
}

} // namespace
