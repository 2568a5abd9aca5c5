// Collision masks and bounding boxes: the mask of a frame, the masks and boxes made for run-time sprites,
// and the bounds kept by the bounding-box mode. Masks are built a byte (eight pixels) at a time.
#include "sprite/sprite.h"

#include "base/memory/memory_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/conversions/value_convert.h"
#include "sprite/sprite_entries.h"
#include "sprite/sprite_hooks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Brings any frame number into 0..count-1, negative ones from the end: for 4 frames, 5 gives 1 and
// -1 gives 3. The count must be above 0, which the callers test first.
int32_t WrapIndex(int32_t n, int32_t count) {
    const int32_t r = n % count;
    return r < 0 ? r + count : r;
}

// Alpha is the top byte of the pixel, so the result runs from 0 to 255.
uint32_t AlphaOf(uint32_t pixel) {
    return pixel >> 24;
}

// Widens box by every pixel of the bitmap whose alpha is above the threshold; true when one was.
bool WidenByPixels(const CBitmap32* bitmap, uint32_t threshold, BitmapRect* box) {
    // A missing bitmap leaves the box as it was, so a caller can widen one box over several
    // frames.
    if (bitmap == nullptr || !bitmap->IsValid()) return false;
    bool any = false;
    const uint32_t* pixels = bitmap->GetPixels();
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
        for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
            // The comparison is strict: at threshold 0 a pixel of alpha 1 counts, and at 255 no
            // pixel does.
            if (AlphaOf(pixels[static_cast<size_t>(y) * bitmap->GetWidth() + x]) <= threshold) continue;
            any = true;
            box->left = std::min(box->left, static_cast<float>(x));
            box->right = std::max(box->right, static_cast<float>(x));
            box->top = std::min(box->top, static_cast<float>(y));
            box->bottom = std::max(box->bottom, static_cast<float>(y));
        }
    }
    return any;
}

// The frame's opaque bounds and whether it has an opaque pixel at all.
bool OpaqueBounds(const CBitmap32* bitmap, BitmapRect* bounds) {
    *bounds = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    // Without an opaque pixel the bounds stay inside out, left above right, so a caller must look
    // at the result before using them.
    return WidenByPixels(bitmap, 0, bounds);
}

} // namespace

// The rotated rectangle wins when both flags are set.
SpriteCollisionKind CSprite::GetCollisionKind() const {
    if (rotatedRectFlag) return SPRITE_COLLISION_ROTATED_RECT;
    return preciseFlag ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_BOX;
}

// Masks made at run time come before those of the data file. Null means the sprite has neither,
// which MaskBitSet takes as solid everywhere.
const uint8_t* CSprite::GetMaskData(int32_t frame) const {
    if (runtimeMaskCount > 0 && runtimeMasks) {
        return runtimeMasks[separateMasks ? WrapIndex(frame, runtimeMaskCount) : 0].bits;
    }
    if (dataFileMaskCount > 0 && dataFileMasks) {
        if (!separateMasks) return dataFileMasks;
        // Masks lie back to back: for a 10 x 4 frame each takes 8 bytes, so frame 2 starts at byte
        // 16. The size is 64 bits wide to keep the offset from overflowing.
        const int64_t maskSize = static_cast<int64_t>(height) * Sprite_MaskRowBytes(width);
        return dataFileMasks + WrapIndex(frame, dataFileMaskCount) * maskSize;
    }
    return nullptr;
}

// The position is not checked here: with a mask, u and v must lie inside the frame.
bool CSprite::MaskBitSet(int32_t u, int32_t v, const uint8_t* mask) const {
    if (!mask) return true;
    // The leftmost pixel of a byte is its highest bit. For u = 10 this reads byte 1 of the row and
    // shifts by 7 - 2 = 5.
    return (mask[v * Sprite_MaskRowBytes(width) + (u >> 3)] >> (7 - (u & 7))) & 1;
}

void CSprite::FreeMasks() {
    // Masks of the data file are not touched, so a sprite that has them falls back on them in
    // GetMaskData once its run-time masks are gone.
    if (!ownsMasks) return;
    for (int32_t i = 0; i < runtimeMaskCount; ++i)
        MemoryManager_Free(runtimeMasks[i].bits);
    MemoryManager_Free(runtimeMasks);
    runtimeMasks = nullptr;
    runtimeMaskCount = 0;
    ownsMasks = 0;
}

// Clears the mask, draws the shape into it, then adds the bits of the previous mask if one is
// given. Both buffers must hold a full frame of the sprite's size. A kind that is not precise,
// ellipse or diamond adds no bits of its own.
void CSprite::BuildMask(const uint8_t* previous, uint8_t* mask, const CBitmap32* bitmap, int32_t maskKind) const {
    const int64_t rowBytes = Sprite_MaskRowBytes(width);
    const size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(std::max(height, 0));
    std::memset(mask, 0, size);
    if (maskKind == SPRITE_MASK_PRECISE) {
        if (bitmap != nullptr && bitmap->IsValid()) {
            // The bitmap may differ in size from the frame: only the part they share is read, and
            // the rest of the mask stays clear.
            const int32_t w = std::min(width, bitmap->GetWidth()), h = std::min(height, bitmap->GetHeight());
            const uint32_t* pixels = bitmap->GetPixels();
            for (int32_t y = 0; y < h; ++y) {
                // Pixel rows step by the bitmap's width, mask rows by the sprite's.
                const uint32_t* row = pixels + static_cast<size_t>(y) * bitmap->GetWidth();
                uint8_t* out = mask + static_cast<size_t>(y) * rowBytes;
                for (int32_t x0 = 0; x0 < w; x0 += 8) {
                    uint8_t byte = 0;
                    // The second test ends a row whose width is no multiple of 8: at width 10 the
                    // second byte takes pixels 8 and 9 only, as 0x80 and 0x40.
                    for (int32_t bit = 0; bit < 8 && x0 + bit < w; ++bit)
                        if (AlphaOf(row[x0 + bit]) != 0) byte |= static_cast<uint8_t>(0x80 >> bit);
                    out[x0 >> 3] = byte;
                }
            }
        }
    } else if (maskKind == SPRITE_MASK_ELLIPSE || maskKind == SPRITE_MASK_DIAMOND) {
        const float cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
        // The half pixel makes the shape reach the outer edge of the last pixel. A box from 0 to 9
        // has its centre at 4.5 and a radius of 5, so on an ellipse pixel (0, 4) gives 0.81 + 0.01
        // and is inside, while the corner (0, 0) gives 1.62 and is not.
        const float rx = cx - bboxLeft + 0.5f, ry = cy - bboxTop + 0.5f;
        // A box whose right lies 1 or more below its left gives a radius of 0 or less. It is
        // passed over, which also keeps the divisions below from dividing by 0.
        if (rx > 0 && ry > 0) {
            // A manual box is stored as the script gave it, any size: only its part on the frame is walked.
            const int32_t top = std::max(Double_ToInt32(bboxTop), 0);
            const int32_t bottom = std::min(Double_ToInt32(bboxBottom), height - 1);
            const int32_t left = std::max(Double_ToInt32(bboxLeft), 0);
            const int32_t right = std::min(Double_ToInt32(bboxRight), width - 1);
            for (int32_t y = top; y <= bottom; ++y) {
                for (int32_t x = left; x <= right; ++x) {
                    const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
                    const bool inside = maskKind == SPRITE_MASK_ELLIPSE ? dx * dx + dy * dy < 1.0f
                                                                        : std::fabs(dx) + std::fabs(dy) < 1.0f;
                    if (inside) mask[static_cast<size_t>(y) * rowBytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
                }
            }
        }
    }
    if (previous != nullptr)
        for (size_t i = 0; i < size; ++i)
            mask[i] |= previous[i];
}

namespace {

// Frees the bits of count masks (those not made yet are null) and the masks.
void ReleaseMaskBlocks(SpriteMask* masks, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        MemoryManager_Free(masks[i].bits);
    MemoryManager_Free(masks);
}

// count empty masks of a w x h frame; null, with nothing kept, when memory is refused (the memory
// manager reports it), and nothing kept when the refusal raises.
SpriteMask* NewMasks(int32_t count, int32_t width, int32_t height) {
    const int64_t size = Sprite_MaskRowBytes(width) * height;
    auto* masks = static_cast<SpriteMask*>(
        MemoryManager_Alloc(sizeof(SpriteMask) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    if (masks == nullptr) return nullptr;
    try {
        for (int32_t i = 0; i < count; ++i) {
            auto* bits =
                static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
            if (bits == nullptr) {
                // Only the first i masks have bits at this point.
                ReleaseMaskBlocks(masks, i);
                return nullptr;
            }
            masks[i] = {static_cast<int32_t>(size), bits};
        }
    } catch (...) {
        // The loop's index is out of reach here, so all count masks are walked; those not made yet
        // are null.
        ReleaseMaskBlocks(masks, count);
        throw;
    }
    return masks;
}

} // namespace

// True also when the sprite needs no masks; false only when memory was refused. The old masks are
// gone in either case, unlike in CollisionMask, which keeps them on a refusal.
bool CSprite::CreateMasks() {
    FreeMasks();
    if (!preciseFlag || !transparent || frameCount <= 0 || kind != SPRITE_BITMAP) return true;
    // A sprite with a frames list it does not own gets no run-time masks.
    if (frames != nullptr && !ownsEntries) return true;
    if (width <= 0 || height <= 0) return true;
    runtimeMasks = NewMasks(frameCount, width, height);
    if (runtimeMasks == nullptr) return false; // no memory: the sprite keeps no masks
    runtimeMaskCount = frameCount;
    ownsMasks = 1;
    // A frame without a bitmap gets an empty mask, which collides nowhere, rather than no mask,
    // which would count as solid.
    for (int32_t i = 0; i < frameCount; ++i)
        BuildMask(nullptr, runtimeMasks[i].bits, i < bitmapCount ? bitmaps[i] : nullptr, SPRITE_MASK_PRECISE);
    return true;
}

// Sets the box by the mode and rebuilds the masks by the kind, in that order, because the ellipse
// and diamond masks are drawn into the new box. False means memory was refused; sprites it does
// not apply to return true.
bool CSprite::CollisionMask(bool separate, int32_t mode, const BitmapRect& box, int32_t maskKind,
                            int32_t tolerance) {
    if (kind == SPRITE_VECTOR || kind == SPRITE_SKELETON) return true;
    if (frames != nullptr && !ownsEntries) {
        FreeMasks();
        return true;
    }
    // The new masks are made before the old ones go and the box changes: a refusal leaves the sprite's
    // masks and box as they were.
    const bool masked = maskKind != SPRITE_MASK_RECTANGLE && frameCount > 0 && width > 0 && height > 0;
    SpriteMask* made = masked ? NewMasks(frameCount, width, height) : nullptr;
    if (masked && made == nullptr) return false; // no memory: the sprite keeps its masks
    FreeMasks();
    bboxMode = mode;
    // Box edges are inclusive pixel positions: a frame 32 wide runs from 0 to 31.
    if (mode == SPRITE_BBOX_FULL) {
        bboxLeft = bboxTop = 0;
        bboxRight = static_cast<float>(width - 1);
        bboxBottom = static_cast<float>(height - 1);
    } else if (mode == SPRITE_BBOX_MANUAL) {
        const float w = static_cast<float>(width - 1), h = static_cast<float>(height - 1);
        // In a frame 32 wide a right edge of 40 becomes 31. The upper limit is raised to at least
        // 0 because a width of 0 would make it -1, and clamp needs its limits in order.
        bboxLeft = std::clamp(box.left, 0.0f, std::max(w, 0.0f));
        bboxRight = std::clamp(box.right, 0.0f, std::max(w, 0.0f));
        bboxTop = std::clamp(box.top, 0.0f, std::max(h, 0.0f));
        bboxBottom = std::clamp(box.bottom, 0.0f, std::max(h, 0.0f));
    } else if (mode == SPRITE_BBOX_AUTOMATIC) {
        // The box starts inside out, so the first pixel found sets all four sides.
        BitmapRect found{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        bool any = false;
        const uint32_t threshold = static_cast<uint32_t>(std::clamp(tolerance, 0, 255));
        for (int32_t i = 0; i < std::min(frameCount, bitmapCount); ++i) {
            // The call stands before the "or" on purpose: the other way round, the first frame
            // with a pixel would keep later frames from widening the box.
            any = WidenByPixels(bitmaps[i], threshold, &found) || any;
            if (ownsEntries && i < localEntryCount && frames[i] != nullptr) {
                BitmapRect opaque;
                // The drawn entry is trimmed by alpha above 0, not by the tolerance, so faint
                // pixels left out of the collision box are still drawn.
                const bool opaqueAny = OpaqueBounds(bitmaps[i], &opaque);
                Sprite_TrimEntry(frames[i], opaque, opaqueAny);
            }
        }
        // With no pixel above the threshold the box becomes all zeros instead of keeping its huge
        // starting values.
        if (!any) found = {};
        bboxLeft = found.left;
        bboxTop = found.top;
        bboxRight = found.right;
        bboxBottom = found.bottom;
    }
    // A rectangle needs no masks, and the old ones are already freed.
    if (!masked) return true;
    runtimeMasks = made;
    runtimeMaskCount = frameCount;
    ownsMasks = 1;
    for (int32_t i = 0; i < frameCount; ++i) {
        const uint8_t* previous = !separate && i > 0 ? runtimeMasks[0].bits : nullptr;
        BuildMask(previous, runtimeMasks[i].bits, i < bitmapCount ? bitmaps[i] : nullptr, maskKind);
    }
    return true;
}

// Works the box out again from the mode, after the origin. A manual box is left alone, and the
// masks are not rebuilt here.
void CSprite::UpdateBounds() {
    SetOrigin();
    if (bboxMode == SPRITE_BBOX_MANUAL) return;
    // In automatic mode this full box is only provisional: the walk over the pixels below replaces
    // it when the bitmaps can be had.
    if (!transparent || bboxMode == SPRITE_BBOX_FULL) {
        bboxLeft = bboxTop = 0;
        bboxRight = static_cast<float>(width - 1);
        bboxBottom = static_cast<float>(height - 1);
    }
    if (frameCount == 0) bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    // Vector sprites have no pixels to walk; if the hook is unset or finds no bounds, the box set
    // so far stands.
    if (kind == SPRITE_VECTOR) {
        BitmapRect bounds;
        if (g_SpriteKindHooks.vectorBounds != nullptr && g_SpriteKindHooks.vectorBounds(this, -1, &bounds)) {
            bboxLeft = bounds.left;
            bboxTop = bounds.top;
            bboxRight = bounds.right;
            bboxBottom = bounds.bottom;
        }
        return;
    }
    // Without frames there are no pixels to widen the empty box.
    if (bboxMode != SPRITE_BBOX_AUTOMATIC || frameCount <= 0) return;
    // A loaded sprite's frames are read back for this only.
    const bool generated = bitmapCount == 0;
    // A read-back that failed may have made some bitmaps already, so they are released before
    // leaving.
    if (generated && !GenerateBitmapData()) {
        ReleaseBitmaps();
        return;
    }
    // Starts inside out: in a frame 32 wide left is 31 and right is 0, and opaque pixels from 5 to
    // 20 bring them to 5 and 20.
    BitmapRect box{static_cast<float>(width - 1), static_cast<float>(height - 1), 0, 0};
    for (int32_t i = 0; i < std::min(frameCount, bitmapCount); ++i) {
        BitmapRect opaque;
        const bool any = OpaqueBounds(bitmaps[i], &opaque);
        if (any) {
            box.left = std::min(box.left, opaque.left);
            box.top = std::min(box.top, opaque.top);
            box.right = std::max(box.right, opaque.right);
            box.bottom = std::max(box.bottom, opaque.bottom);
        }
        // Each entry is trimmed to its own frame's pixels, while the box spans all the frames.
        if (ownsEntries && i < localEntryCount && frames[i] != nullptr) Sprite_TrimEntry(frames[i], opaque, any);
    }
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
    // Only bitmaps read back for this call are let go; those the sprite already had stay.
    if (generated) ReleaseBitmaps();
}

// Ignored unless the mode is manual. The box is stored without clamping, so it may reach outside
// the frame, and BuildMask clips it when it draws a shape.
void CSprite::SetBBox(const BitmapRect& box) {
    if (bboxMode != SPRITE_BBOX_MANUAL) return;
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
    // The range test relies on the automatic mode having the lowest value and the manual one the
    // highest.
    if (mode < SPRITE_BBOX_AUTOMATIC || mode > SPRITE_BBOX_MANUAL || mode == bboxMode) return;
    bboxMode = mode;
    // A change to manual keeps the box the old mode left, since UpdateBounds returns before it
    // touches a manual box.
    UpdateBounds();
}
