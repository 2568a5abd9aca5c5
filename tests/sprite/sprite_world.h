// Sprite tests: the sprite table and textures emptied around each test, and run-time sprites made from
// pixel strips.
#pragma once

#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The sprite table, the textures and the entry handles emptied.
inline void SpriteWorld_Reset() {
    Sprite_Free();
    GR_Texture_FreeAll();
    TexturePageEntry_ClearRegistry();
}

class SpriteWorldTest : public ::testing::Test {
  protected:
    void SetUp() override { SpriteWorld_Reset(); }
    void TearDown() override { SpriteWorld_Reset(); }

  public:
    // Opaque R, G, B, A pixels of a strip of frames of w x h, frame i filled with colours[i] (0xAABBGGRR).
    static std::vector<uint8_t> Strip(int32_t w, int32_t h, const std::vector<uint32_t>& colours) {
        const int32_t stripWidth = w * static_cast<int32_t>(colours.size());
        std::vector<uint8_t> pixels(static_cast<size_t>(stripWidth) * static_cast<size_t>(h) * 4);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < stripWidth; ++x) {
                const uint32_t colour = colours[static_cast<size_t>(x / w)];
                uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(stripWidth) + x) * 4];
                p[0] = colour & 0xFF, p[1] = (colour >> 8) & 0xFF, p[2] = (colour >> 16) & 0xFF,
                p[3] = colour >> 24;
            }
        return pixels;
    }

    // A new run-time sprite of one frame per colour, w x h each, with its origin; its index.
    static int32_t RuntimeSprite(int32_t w, int32_t h, const std::vector<uint32_t>& colours,
                                 int32_t xOrigin = 0, int32_t yOrigin = 0, bool precise = true) {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        const std::vector<uint8_t> pixels = Strip(w, h, colours);
        EXPECT_TRUE(sprite->LoadFromFileData(pixels.data(), w * static_cast<int32_t>(colours.size()), h,
                                             static_cast<int32_t>(colours.size()), precise, false, false,
                                             xOrigin, yOrigin, true));
        sprite->index = index;
        sprite->name = Sprite_GetName(index);
        return index;
    }
};
