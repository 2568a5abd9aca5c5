// Textures made from 32-bit bitmaps, on the offscreen device.
#include "sprite/bitmap_texture.h"

#include "gfx/gfx_device.h"
#include "gfx/texture/texture.h"
#include "sprite/bitmap32.h"
#include "support/heap_countdown.h"

namespace {

class BitmapTextureTest : public GfxDeviceTest {};

// The texture holds the bitmap's pixels as they are (bytes R, G, B, A); no bitmap, or an invalid one,
// makes none.
TEST_F(BitmapTextureTest, ATextureOfTheBitmapsSizeAndPixels) {
    CBitmap32 bitmap(3, 2, 0x102030);
    bitmap.GetPixels()[4] = 0x80C0B0A0; // (1, 1): bytes A0 B0 C0 80
    const int id = GR_Texture_CreateFromBitmap(&bitmap);
    ASSERT_GE(id, 0);
    DeviceTexture* texture = GR_Texture_GetInfo(id)->texture;
    EXPECT_EQ(texture->format, 6);
    GR_D3D_PrefetchTexture(texture);
    const Picture picture = ReadTexture(texture);
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    EXPECT_EQ(picture.At(0, 0), (Rgba{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(picture.At(2, 1), (Rgba{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(picture.At(1, 1), (Rgba{0xA0, 0xB0, 0xC0, 0x80}));
    GR_Texture_Unload(id);

    const CBitmap32 invalid;
    EXPECT_EQ(GR_Texture_CreateFromBitmap(&invalid), -1);
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
}

// Memory refused at each request in turn, raised or muted: a texture is made with the bitmap's pixels,
// or none is and no slot of the table is taken (a texture that would show nothing is not answered).
TEST_F(BitmapTextureTest, ARefusedTextureTakesNoSlot) {
    const CBitmap32 bitmap(32, 32, 0x102030);
    GR_Texture_Unload(GR_Texture_CreateFromBitmap(&bitmap)); // a slot not in use for the first run
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int id = -1, slots = 0;
        heapcountdown::EachRefusalFrom(
            [&] {
                id = -1;
                slots = GR_Texture_Count();
            },
            [&] { id = GR_Texture_CreateFromBitmap(&bitmap); },
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(GR_Texture_Count(), slots) << "at request " << run.allowed;
                if (id < 0) return;
                const CTexture* record = GR_Texture_GetInfo(id);
                ASSERT_NE(record, nullptr);
                EXPECT_NE(record->texture->pixels, nullptr) << "at request " << run.allowed;
                GR_Texture_Unload(id);
            },
            answer);
    }
}

} // namespace
