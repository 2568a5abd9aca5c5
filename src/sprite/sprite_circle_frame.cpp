#include "sprite/sprite_circle_frame.h"

#include "sprite/bitmap.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cstring>

namespace {

constexpr int32_t kSize = 64;
constexpr int32_t kPixelFormat32 = 7;

} // namespace

void Sprite_AddCircleFrame(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    TBitmap bitmap;
    bitmap.SetWidth(kSize);
    bitmap.SetHeight(kSize);
    bitmap.SetPixelFormat(kPixelFormat32);
    // Pixel centres within the radius are covered.
    const float centre = kSize / 2.0f;
    const float radiusSquared = centre * centre;
    for (int32_t y = 0; y < kSize; ++y) {
        uint8_t* row = nullptr;
        bitmap.GetScanLine(y, &row, nullptr);
        if (row == nullptr) return;
        const float dy = static_cast<float>(y) + 0.5f - centre;
        for (int32_t x = 0; x < kSize; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            std::memset(row + x * 4, dx * dx + dy * dy <= radiusSquared ? 0xFF : 0x00, 4);
        }
    }
    sprite->AddFromSurface(&bitmap, false, false, true);
}
