// The glyph cache of a run-time font: a square texture of format 6 cut into equal cells with a margin of
// free texels (white, alpha 0) around each. A glyph is rasterised into a cell when it is first looked up;
// the cell filled longest ago is taken next, and when it served a glyph in the current frame the pending
// batch is submitted first, since queued quads still sample it. A glyph that needs a larger cell grows
// the cells and drops every cached glyph. Cells never reach outside the texture: a cell that does not fit
// gets no slot.
#include "base/memory/memory_manager.h"
#include "gfx/device/device_texture.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/font/font.h"
#include "sprite/font/font_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

int32_t Ceil26(FT_Pos value) {
    return static_cast<int32_t>((value + 63) >> 6);
}

void FreeSlots(GlyphCache& cache, bool uncache) {
    for (GlyphCacheSlot* slot = cache.head; slot != nullptr;) {
        GlyphCacheSlot* next = slot->next;
        if (uncache && slot->glyph != nullptr) slot->glyph->x = slot->glyph->y = -1;
        MemoryManager_Free(slot);
        slot = next;
    }
    cache.head = cache.tail = nullptr;
    cache.slotCount = 0;
}

// Sets the rectangle, clipped to the texture, to free texels.
void ClearRect(const GlyphCache& cache, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + w, cache.textureWidth), bottom = std::min(y + h, cache.textureHeight);
    for (int32_t row = top; row < bottom; ++row)
        for (int32_t column = left; column < right; ++column) {
            uint8_t* texel =
                cache.texture->pixels + 4 * (static_cast<size_t>(row) * cache.textureWidth + column);
            texel[0] = texel[1] = texel[2] = 0xFF;
            texel[3] = 0;
        }
}

// Coverage of pixel x of a bitmap row, 0..255.
uint8_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t x) {
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        return static_cast<uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
        return row[x];
    default:
        return 0;
    }
}

// The texel at (x, y) with clamped addressing: its alpha, and whether it lies in the rectangle [left, right)
// x [top, bottom).
struct ClampedTexel {
    int32_t alpha;
    bool inside;
};

ClampedTexel TexelAt(const GlyphCache& cache, int32_t x, int32_t y, const int32_t rect[4]) {
    x = std::clamp(x, 0, cache.textureWidth - 1);
    y = std::clamp(y, 0, cache.textureHeight - 1);
    const uint8_t* texel = cache.texture->pixels + 4 * (static_cast<size_t>(y) * cache.textureWidth + x);
    return {texel[3], x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3]};
}

// The step between two neighbouring texels. A texel outside the glyph's own cell and margin may still be
// cleared by another glyph, so a pair with one counts as its larger alpha; and the pixels of the quad and
// of their 2 x 2 blocks sample such a texel (3 beyond the glyph, next to the cleared margin) with a weight
// of at most a half, which halves what the pair can add to a difference.
int32_t Step(ClampedTexel a, ClampedTexel b) {
    return a.inside && b.inside ? std::abs(a.alpha - b.alpha) : (std::max(a.alpha, b.alpha) + 1) / 2;
}

// Measures the slot's reaches: the texels of the glyph's quad that must stay for the engine's SDF shader to
// colour the same pixels, when the quad is drawn with linear filtering and clamped addressing at one pixel
// per texel or more. A pixel centred at P (in texels) samples the distance d from the 2 x 2 texels around
// P, or from the texel alone when P is a texel's centre, and smooths over s = fwidth(d) / 2, built from
// the differences of d to the other pixels of its 2 x 2 block; its coverage is 0 when d <= 0.5 - s. Those
// pixels sample at most a texel from P, so a difference is at most the largest step between neighbouring
// texels across (sx) or down (sy) among the texels that the block samples: a pixel whose own texels are at
// most v cannot colour when 2 v + sx + sy plus the rounding of the filter and of the pixel positions stays
// within 255. The block of a pixel of the quad (one texel wider than the glyph) samples up to 3 texels
// beyond the glyph. Texels outside the glyph's own cell and margin only ever become free later (every
// glyph clears just its own cell and margin), which the steps allow for. A reach runs from the first
// position that can colour to the last texel such a pixel samples: pixels centred outside it leave the
// target as it is.
void MeasureReach(const GlyphCache& cache, GlyphCacheSlot& slot, const FontGlyph& glyph) {
    constexpr int32_t kAround = 3, kRounding = 12;
    const int32_t own[4] = {slot.x - cache.marginX, slot.y - cache.marginY,
                            slot.x + cache.cellWidth + cache.marginX,
                            slot.y + cache.cellHeight + cache.marginY};
    // The glyph's pixels lie in its cell. A glyph that did not render keeps the size it was opened with,
    // which may be any 16-bit value: its cell is clear and its texels past the cell are another's.
    const int32_t glyphWidth = std::clamp<int32_t>(glyph.w, 0, cache.cellWidth);
    const int32_t glyphHeight = std::clamp<int32_t>(glyph.h, 0, cache.cellHeight);
    const int32_t left = glyph.x - kAround, top = glyph.y - kAround;
    const int32_t width = glyphWidth + 2 * kAround, height = glyphHeight + 2 * kAround;
    // Alpha, and the steps to the texel to the right and below, of the texels around the glyph.
    std::vector<int32_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height)),
        across(alpha.size()), down(alpha.size());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y * width + x);
            const ClampedTexel texel = TexelAt(cache, left + x, top + y, own);
            alpha[at] = texel.alpha;
            if (x + 1 < width) across[at] = Step(texel, TexelAt(cache, left + x + 1, top + y, own));
            if (y + 1 < height) down[at] = Step(texel, TexelAt(cache, left + x, top + y + 1, own));
        }
    auto largest = [&](const std::vector<int32_t>& values, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t most = 0;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                most = std::max(most, values[static_cast<size_t>(y * width + x)]);
        return most;
    };
    for (int phase = 0; phase < 4; ++phase) {
        // The texels a pixel samples past the one at or before its centre: none on a texel's centre.
        const int32_t pastX = (phase & 1) != 0 ? 0 : 1, pastY = (phase & 2) != 0 ? 0 : 1;
        GlyphReach& reach = slot.reach[phase];
        reach = GlyphReach{};
        bool any = false;
        // Pixels centred from the centre of texel (x, y) up to that of (x + 1, y + 1), over the quad.
        for (int32_t y = 1 + (1 - pastY); y <= glyphHeight + kAround; ++y)
            for (int32_t x = 1 + (1 - pastX); x <= glyphWidth + kAround; ++x) {
                const int32_t value = largest(alpha, x, y, x + pastX, y + pastY);
                const int32_t steps = largest(across, x - 1, y - 1, x + pastX, y + pastY + 1) +
                                      largest(down, x - 1, y - 1, x + pastX + 1, y + pastY);
                if (2 * value + steps + kRounding <= 255) continue;
                if (!any) {
                    reach = GlyphReach{left + x, top + y, left + x, top + y};
                    any = true;
                }
                reach.left = std::min(reach.left, left + x);
                reach.top = std::min(reach.top, top + y);
                reach.right = std::max(reach.right, left + x + pastX + 1);
                reach.bottom = std::max(reach.bottom, top + y + pastY + 1);
            }
    }
}

} // namespace

// Empties the cache and lays out its slots for the current cell size.
void Font_GlyphCacheInit(GlyphCache& cache) {
    GR_Batch_Flush();
    FreeSlots(cache, true);
    if (cache.cellWidth <= 0 || cache.cellHeight <= 0) return;
    const int32_t stepX = cache.cellWidth + 2 * cache.marginX, stepY = cache.cellHeight + 2 * cache.marginY;
    if (stepX > cache.textureWidth || stepY > cache.textureHeight) return;
    const int32_t wanted = std::max(1, (cache.textureHeight / stepY) * (cache.textureWidth / stepX));
    int32_t x = cache.marginX, y = cache.marginY;
    // The count follows the slots linked: a slot the heap refuses ends the layout with the slots made.
    for (int32_t i = 0; i < wanted; ++i) {
        auto* slot = static_cast<GlyphCacheSlot*>(
            MemoryManager_Alloc(sizeof(GlyphCacheSlot), __FILE__, __LINE__, true));
        if (slot == nullptr) return;
        slot->x = x;
        slot->y = y;
        slot->previous = cache.tail;
        if (cache.tail != nullptr)
            cache.tail->next = slot;
        else
            cache.head = slot;
        cache.tail = slot;
        ++cache.slotCount;
        x += stepX;
        if (x > cache.textureWidth - cache.cellWidth) {
            x = cache.marginX;
            y += stepY;
        }
    }
}

void CFontKV::GlyphCacheReset() {
    FreeSlots(cache, false);
    cache.textureId = -1;
    cache.texture = nullptr;
}

GlyphCacheSlot* CFontKV::CacheGlyph(FontGlyph* glyph, int32_t frame, bool antialiased) {
    auto* face = reinterpret_cast<FT_Face>(cache.face);
    if (face == nullptr || cache.texture == nullptr || cache.texture->pixels == nullptr) return nullptr;
    FT_GlyphSlot loaded = face->glyph;
    bool rasterised = FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->code), FT_LOAD_DEFAULT) == 0 &&
                      FT_Render_Glyph(loaded, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
    if (rasterised && cache.sdf && FontFreeType_SetSpread(cache.spread))
        FT_Render_Glyph(loaded, FT_RENDER_MODE_SDF);
    const FT_Bitmap& bitmap = loaded->bitmap;
    const int32_t bitmapWidth = rasterised ? static_cast<int32_t>(bitmap.width) : 0;
    const int32_t bitmapRows = rasterised ? static_cast<int32_t>(bitmap.rows) : 0;
    const int32_t top =
        rasterised ? std::max(0, Ceil26(face->size->metrics.ascender - loaded->metrics.horiBearingY)) : 0;
    if (cache.cellWidth < bitmapWidth || cache.cellHeight < top + bitmapRows) {
        cache.cellWidth = std::max(cache.cellWidth, bitmapWidth);
        cache.cellHeight = std::max(cache.cellHeight, top + bitmapRows);
        Font_GlyphCacheInit(cache);
    }
    if (cache.head == nullptr) return nullptr;

    GlyphCacheSlot* slot = cache.tail;
    if (slot != cache.head) {
        cache.tail = slot->previous;
        cache.tail->next = nullptr;
        slot->previous = nullptr;
        slot->next = cache.head;
        cache.head->previous = slot;
        cache.head = slot;
    }
    if (slot->glyph != nullptr) {
        if (slot->lastUsed == frame) GR_Batch_Flush();
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);
    const int32_t clearX = slot->x - cache.marginX, clearY = slot->y - cache.marginY;
    const int32_t clearW = cache.cellWidth + 2 * cache.marginX, clearH = cache.cellHeight + 2 * cache.marginY;
    ClearRect(cache, clearX, clearY, clearW, clearH);
    if (rasterised) {
        glyph->w = static_cast<int16_t>(bitmapWidth);
        glyph->advance = static_cast<int16_t>(Ceil26(loaded->metrics.horiAdvance));
        glyph->offset = static_cast<int16_t>(Ceil26(loaded->metrics.horiBearingX));
        glyph->h = static_cast<int16_t>(top + bitmapRows);
        const int32_t rows = std::min(bitmapRows, cache.cellHeight - top);
        const int32_t columns = std::min(bitmapWidth, cache.cellWidth);
        for (int32_t row = 0; row < rows; ++row) {
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* target = cache.texture->pixels +
                              4 * (static_cast<size_t>(slot->y + top + row) * cache.textureWidth + slot->x);
            for (int32_t column = 0; column < columns; ++column)
                target[4 * column + 3] = Coverage(bitmap, source, static_cast<uint32_t>(column));
        }
    }
    if (cache.sdf) MeasureReach(cache, *slot, *glyph);
    GR_D3D_UpdateTextureRegion(cache.texture, clearX, clearY, clearW, clearH);
    return slot;
}

void CFontKV::SetSDF(bool on) {
    if (!IsFreeType()) return;
    sdf = on;
    if (cache.sdf != on) {
        cache.sdf = on;
        Font_GlyphCacheInit(cache);
    }
}

void CFontKV::SetSDFSpread(int32_t newSpread) {
    if (!IsFreeType()) return;
    spread = newSpread;
    if (cache.spread != newSpread) {
        cache.spread = newSpread;
        if (cache.sdf) Font_GlyphCacheInit(cache);
    }
}
