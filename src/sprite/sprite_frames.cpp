// Frame services of the sprite record: the scaled box of an instance's sprite, bitmaps read back from
// texture pages, a frame as a bitmap, and a frame's opaque bounds.
#include "sprite/sprite.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "sprite/bitmap.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite_hooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <utility>

namespace {

// An edge of the frame mapped through the stretched slices of one axis: the first slice keeps its size,
// the last is moved to the end, the middle stretches over what is left.
struct SliceAxis {
    // The first four are the inputs: both fixed slices, the frame's size and the size it is drawn
    // at. The last two are derived: the drawn size of the first slice and what remains for the
    // middle.
    float first, last, size, drawn, leading, middle;

    // With slices of 10 and 10 and a drawn size of 90, leading is 10 and middle 70. Drawn at 15
    // the slices don't fit, so middle is 0 rather than negative.
    SliceAxis(float firstSlice, float lastSlice, float frameSize, float drawnSize)
        : first(firstSlice), last(lastSlice), size(frameSize), drawn(drawnSize) {
        leading = std::min(first, drawn);
        middle = first > drawn || first + last > drawn ? 0.0f : drawn - first - last;
    }
    // For a frame of 50 with slices of 10, drawn at 90: 5 stays 5, 25 becomes 15 / 30 * 70 + 10 =
    // 45, and 45 becomes 45 - 40 + 70 + 10 = 85. The division is reached only when v lies strictly
    // between the slices, so its divisor is above 0.
    float Map(float v) const {
        float mapped;
        if (v <= first)
            mapped = v;
        else if (v >= size - last)
            mapped = v - (size - last) + middle + leading;
        else
            mapped = (v - first) / (size - last - first) * middle + leading;
        // Matters when the slices don't fit: drawn at 15, the frame's edge at 50 would map to 20
        // and is held to 15.
        return std::min(mapped, drawn);
    }
};

} // namespace

// The box is relative to the origin, with its edges in order whatever the signs of the scales. It
// is worked out with absolute scales first and mirrored afterwards.
BitmapRect CSprite::GetScaledBoundingBox(float xscale, float yscale) const {
    // With integer bounds the right and bottom edges name the last pixel inside the box; otherwise
    // they are the far edges themselves.
    const float e = g_LoadedGame.integerBounds ? 1.0f : 0.0f;
    const float X = std::fabs(xscale), Y = std::fabs(yscale);
    const float ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    BitmapRect box;
    if (!NineSliceEnabled()) {
        // The + 1 turns the last pixel into the far edge before scaling. For bboxRight 31, origin
        // 16 and scale 2 the right edge is (32 - 16) * 2 = 32, or 31 once e is taken off.
        box = {(bboxLeft - ox) * X, (bboxTop - oy) * Y, (bboxRight + 1 - ox) * X, (bboxBottom + 1 - oy) * Y};
    } else {
        if (bboxLeft == 0 && bboxTop == 0 && std::trunc(bboxRight + 1) == std::trunc(W - 1 + e) &&
            std::trunc(bboxBottom + 1) == std::trunc(H - 1 + e)) {
            box = {0, 0, (bboxRight + 1) * X, (bboxBottom + 1) * Y};
        } else {
            // The slice sizes are passed unscaled, so only the middle part takes up the change in
            // size.
            const SliceAxis across(static_cast<float>(nineSlice->left), static_cast<float>(nineSlice->right),
                                   W, W * X);
            const SliceAxis down(static_cast<float>(nineSlice->top), static_cast<float>(nineSlice->bottom), H,
                                 H * Y);
            box = {across.Map(bboxLeft), down.Map(bboxTop), across.Map(bboxRight + 1),
                   down.Map(bboxBottom + 1)};
        }
        // The origin is scaled plainly and doesn't go through the slices. The branch without
        // slices has already subtracted it.
        box.left -= ox * X;
        box.right -= ox * X;
        box.top -= oy * Y;
        box.bottom -= oy * Y;
    }
    // Negating mirrors the box about the origin and leaves its edges reversed: -8 and 24 become 8
    // and -24.
    if (xscale < 0) {
        box.left = -box.left;
        box.right = -box.right;
    }
    if (yscale < 0) {
        box.top = -box.top;
        box.bottom = -box.bottom;
    }
    // The order must be restored before e comes off, so that it is taken from the true far edge:
    // -24 and 8 become -24 and 7.
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    box.right -= e;
    box.bottom -= e;
    return box;
}

bool CSprite::GenerateBitmapData() {
    if (kind != SPRITE_BITMAP) return false;
    // One bitmap a frame: the list is cut to the frame count first (a list that memory refuses changes
    // nothing). However the walk ends (a frame that fails, the format error raised, memory refused), the
    // list then ends at the last frame that got its new bitmap.
    SpriteBitmaps none;
    CBitmap32** list = ListWith(frameCount, none);
    // A null list is a refusal only when there are frames; a sprite with none goes on and succeeds
    // with an empty list.
    if (list == nullptr && frameCount > 0) return false;
    InstallBitmaps(list, frameCount, frameCount);
    // With 5 frames and a failure at the third, read is 2: the old bitmaps at 2 to 4 are deleted
    // and bitmapCount becomes 2. Frames already read back are kept although the method returns
    // false.
    struct EndAtFramesRead {
        CSprite* sprite;
        int32_t read = 0;
        ~EndAtFramesRead() {
            for (int32_t i = read; i < sprite->bitmapCount; ++i) {
                delete sprite->bitmaps[i];
                sprite->bitmaps[i] = nullptr;
            }
            sprite->bitmapCount = read;
        }
    } end{this};
    for (int32_t i = 0; i < frameCount; ++i) {
        const TexturePageEntry* entry = frames != nullptr && i < frameListCount ? frames[i] : nullptr;
        if (entry == nullptr) return false;
        const CTexture* record = GR_Texture_Get(entry->texture, false, false, true, true);
        if (record == nullptr || record->borrowed || record->texture == nullptr) return false;
        if (record->texture->format != 6) {
            Code_RaiseError("GenerateBitmapData() - can't use texture with format %s, must be %s",
                            GR_Surface_FormatName(record->texture->format), GR_Surface_FormatName(6));
            return false;
        }
        MemoryManagerPtr<uint8_t> read(
            GR_Texture_ReadPixels(record->texture, entry->x, entry->y, entry->width, entry->height));
        if (read == nullptr) return false;
        // The page holds the image reduced by this factor when it was packed.
        int32_t reduction = entry->width > 0 ? entry->targetWidth / entry->width : 1;
        // Covers a target narrower than its source, where the division gives 0, and keeps the
        // divisions below defined. A target of 64 over a source of 32 gives 2.
        if (reduction < 1) reduction = 1;
        TBitmap page;
        page.SetPixelFormat(7);
        // The bitmap gets the full frame size at the page's scale, not just the trimmed part: a
        // bounding width of 128 with a reduction of 2 gives 64. The factor comes from the widths
        // but serves both axes.
        page.SetWidth(std::max(entry->boundingWidth / reduction, 0));
        page.SetHeight(std::max(entry->boundingHeight / reduction, 0));
        const int32_t left = entry->xOffset / reduction, top = entry->yOffset / reduction;
        for (int32_t row = 0; row < entry->height; ++row) {
            const int32_t y = top + row;
            if (y < 0 || y >= page.GetHeight()) continue;
            uint8_t* line = nullptr;
            if (page.GetScanLine(y, &line, nullptr) == nullptr) break;
            // Clips the columns to the bitmap. With left -3, an entry width of 10 and a page width
            // of 5, from is 3 and to is 8, so source columns 3 to 7 land in columns 0 to 4.
            const int32_t from = std::max(-left, 0);
            const int32_t to = std::min<int32_t>(entry->width, page.GetWidth() - left);
            if (to > from)
                std::memcpy(line + static_cast<size_t>(left + from) * 4,
                            read.get() + (static_cast<size_t>(row) * entry->width + from) * 4,
                            static_cast<size_t>(to - from) * 4);
        }
        auto bitmap = std::make_unique<CBitmap32>();
        bitmap->CreateFromIBitmap32(&page, false, false);
        if (!Sprite_FrameMade(page, *bitmap)) return false;
        // The old bitmap goes only after its replacement has passed the test, and end.read moves
        // on only once the slot holds the new one.
        delete bitmaps[i];
        bitmaps[i] = bitmap.release();
        end.read = i + 1;
    }
    return true;
}

// Both counts are checked because the list may be shorter than frameCount, as it is after
// GenerateBitmapData stops early.
TBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
    if (frame < 0 || frame >= frameCount || frame >= bitmapCount || kind != SPRITE_BITMAP) return nullptr;
    return bitmaps[frame] != nullptr ? bitmaps[frame]->ToTBitmap() : nullptr;
}

BitmapRect CSprite::GetFrameOpaqueBounds(int32_t frame) const {
    BitmapRect bounds;
    if (frame < 0 || frame >= frameCount) return bounds;
    if (kind == SPRITE_VECTOR) {
        if (g_SpriteKindHooks.vectorBounds != nullptr) g_SpriteKindHooks.vectorBounds(this, frame, &bounds);
        return bounds;
    }
    // Once there is an entry list it decides alone: a frame without an entry gets the default
    // bounds, even if it has a bitmap.
    if (frames != nullptr) {
        const TexturePageEntry* entry = FrameEntry(frame);
        if (entry == nullptr) return bounds;
        // Right and bottom are offset plus source size, one past the last pixel: an offset of 4
        // and a width of 10 give 4 to 14.
        return {static_cast<float>(entry->xOffset), static_cast<float>(entry->yOffset),
                static_cast<float>(entry->xOffset + entry->width),
                static_cast<float>(entry->yOffset + entry->height)};
    }
    if (frame < bitmapCount && bitmaps[frame] != nullptr) return bitmaps[frame]->GetOpaqueBounds();
    return bounds;
}
