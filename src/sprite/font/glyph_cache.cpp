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

} // namespace

// Empties the cache and lays out its slots for the current cell size.
void Font_GlyphCacheInit(GlyphCache& cache) {
    GR_Batch_Flush();
    FreeSlots(cache, true);
    if (cache.cellWidth <= 0 || cache.cellHeight <= 0) return;
    const int32_t stepX = cache.cellWidth + 2 * cache.marginX, stepY = cache.cellHeight + 2 * cache.marginY;
    if (stepX > cache.textureWidth || stepY > cache.textureHeight) return;
    cache.slotCount = std::max(1, (cache.textureHeight / stepY) * (cache.textureWidth / stepX));
    int32_t x = cache.marginX, y = cache.marginY;
    for (int32_t i = 0; i < cache.slotCount; ++i) {
        auto* slot = static_cast<GlyphCacheSlot*>(
            MemoryManager_Alloc(sizeof(GlyphCacheSlot), __FILE__, __LINE__, true));
        slot->x = x;
        slot->y = y;
        slot->previous = cache.tail;
        if (cache.tail != nullptr)
            cache.tail->next = slot;
        else
            cache.head = slot;
        cache.tail = slot;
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
