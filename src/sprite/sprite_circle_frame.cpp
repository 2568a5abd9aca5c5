#include "sprite/sprite_circle_frame.h"

#include "gfx/draw/draw_state.h"
#include "sprite/bitmap.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

constexpr int32_t kSize = 64;
constexpr int32_t kPixelFormat32 = 7;

void Put(uint8_t* pixel, uint32_t colour) {
    pixel[0] = static_cast<uint8_t>(colour & 0xFF);
    pixel[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    pixel[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    pixel[3] = 0xFF;
}

} // namespace

int32_t Sprite_AddCircleFrame(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return index;
    const uint32_t colour = GR_Draw_GetColour() & 0xFFFFFF;
    // The square around the circle takes the opposite colour, so that removing the background (the
    // colour of a corner) never takes the circle with it.
    const uint32_t background = colour ^ 0xFFFFFF;
    TBitmap bitmap;
    bitmap.SetWidth(kSize);
    bitmap.SetHeight(kSize);
    bitmap.SetPixelFormat(kPixelFormat32);
    // Pixel centres within the radius are covered.
    const float centre = kSize / 2.0f;
    const float radiusSquared = centre * centre;
    for (int32_t y = 0; y < kSize; ++y) {
        uint8_t* row = nullptr;
        (void)bitmap.GetScanLine(y, &row, nullptr); // row stays null when memory refused the block
        if (row == nullptr) return -1;
        const float dy = static_cast<float>(y) + 0.5f - centre;
        for (int32_t x = 0; x < kSize; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            Put(row + x * 4, dx * dx + dy * dy <= radiusSquared ? colour : background);
        }
    }
    return sprite->CreateFromSurface(&bitmap, true, true, true, false, 0, 0, false) ? index : -1;
}
