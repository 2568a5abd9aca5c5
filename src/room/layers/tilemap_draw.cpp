// The drawing of tile maps and single tiles. An untrimmed tile set (a plain texture, or a texture-page
// entry that fills its whole rectangle) is drawn in batched quads computed from the tile grid, kept
// between draws while their inputs stay the same (tilemap_draw_cache.h); a trimmed entry is drawn cell by
// cell through the background's part drawing. A tile set whose texture is not
// resident yet draws nothing in that frame (its load is requested).
#include "room/layers/tilemap_draw.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "room/background.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/tilemap.h"
#include "room/layers/tilemap_draw_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// The batcher's vertex limit in whole quads.
constexpr int32_t kCellsPerRequest = 16384 / 6;
// The most cells in the cull range whose vertices are kept between draws (about 9 MB of vertices); a
// larger range is written into the batcher at every draw.
constexpr int64_t kKeptCellLimit = 65536;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Where the tiles lie on the texture: the first tile's offset, one tile's size and the step from one
// column or row of tiles to the next, in texture coordinates; or, for a trimmed entry, the entry's scale
// from its rectangle to its source.
struct TileSetTexture {
    DeviceTexture* texture = nullptr;
    bool trimmed = false;
    float uOffset = 0, vOffset = 0, uSize = 0, vSize = 0, uStep = 0, vStep = 0;
    float kx = 1, ky = 1;
};

bool Untrimmed(const TexturePageEntry* entry) {
    return entry->xOffset == 0 && entry->yOffset == 0 && entry->targetWidth == entry->boundingWidth &&
           entry->targetHeight == entry->boundingHeight;
}

// The texture set-up; false when there is nothing to draw with now.
bool PrepareTexture(const CBackground* tileSet, TileSetTexture* out) {
    const float tw = static_cast<float>(tileSet->tileWidth), th = static_cast<float>(tileSet->tileHeight);
    const float sx = static_cast<float>(tileSet->tileHSeparator),
                sy = static_cast<float>(tileSet->tileVSeparator);
    const TexturePageEntry* entry = tileSet->pageEntry;
    if (!entry) {
        if (tileSet->width <= 0 || tileSet->height <= 0 ||
            !GR_Texture_EnsureLoaded(tileSet->textureId, false, false, false, true))
            return false;
        const CTexture* record = GR_Texture_Get(tileSet->textureId, false, false, false, true);
        if (!record || !record->Resident()) return false;
        const float w = static_cast<float>(tileSet->width), h = static_cast<float>(tileSet->height);
        out->texture = record->texture;
        out->uOffset = sx / w;
        out->vOffset = sy / h;
        out->uSize = tw / w;
        out->vSize = th / h;
        out->uStep = 2 * sx / w + tw / w;
        out->vStep = 2 * sy / h + th / h;
        return true;
    }
    if (entry->targetWidth <= 0 || entry->targetHeight <= 0 ||
        !GR_Texture_EnsureLoaded(entry->texture, false, false, false, true))
        return false;
    const CTexture* record = GR_Texture_Get(entry->texture, false, false, false, true);
    if (!record || !record->Resident()) return false;
    out->texture = record->texture;
    // The page's pixels per image pixel: 1 unless the page holds the image scaled.
    out->kx = static_cast<float>(entry->width) / static_cast<float>(entry->targetWidth);
    out->ky = static_cast<float>(entry->height) / static_cast<float>(entry->targetHeight);
    if (!Untrimmed(entry)) {
        out->trimmed = true;
        return true;
    }
    const float rw = record->texelWidth, rh = record->texelHeight;
    const float kx = out->kx, ky = out->ky;
    out->uOffset = static_cast<float>(entry->x) * rw + sx * rw * kx;
    out->vOffset = static_cast<float>(entry->y) * rh + sy * rh * ky;
    out->uSize = tw * rw * kx;
    out->vSize = th * rh * ky;
    out->uStep = 2 * sx * rw * kx + tw * rw * kx;
    out->vStep = 2 * sy * rh * ky + th * rh * ky;
    return true;
}

// The six vertices of one tile (top-left, top-right, bottom-left, bottom-left, top-right, bottom-right)
// with the texture corners the word's mirror, flip and rotate bits give.
void WriteTile(TexturedVertex* out, const TileSetTexture& texture, int32_t columns, uint32_t word,
               uint32_t shown, float left, float top, float width, float height, uint32_t colour,
               float depth) {
    const float column = static_cast<float>(shown % static_cast<uint32_t>(columns));
    const float row = static_cast<float>(shown / static_cast<uint32_t>(columns));
    float uL = column * texture.uStep + texture.uOffset, uR = uL + texture.uSize;
    float vT = row * texture.vStep + texture.vOffset, vB = vT + texture.vSize;
    if (word & kTileMirror) std::swap(uL, uR);
    if (word & kTileFlip) std::swap(vT, vB);
    // Texture corners of the top-left, top-right, bottom-left and bottom-right screen corners.
    float uv[4][2] = {{uL, vT}, {uR, vT}, {uL, vB}, {uR, vB}};
    if (word & kTileRotate) {
        const float turned[4][2] = {{uL, vB}, {uL, vT}, {uR, vB}, {uR, vT}};
        std::copy(&turned[0][0], &turned[0][0] + 8, &uv[0][0]);
    }
    const float right = left + width, bottom = top + height;
    const float xy[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        out[i] = {uv[c][0], uv[c][1], colour, xy[c][0], xy[c][1], depth};
    }
}

// One tile of a trimmed tile set through the background's part drawing, at g_DrawDepth.
void DrawTrimmedTile(const CBackground* tileSet, const TileSetTexture& texture, uint32_t word, uint32_t shown,
                     float x, float y, const uint32_t colours[4], float alpha) {
    const int32_t columns = tileSet->tileColumns;
    const float column = static_cast<float>(shown % static_cast<uint32_t>(columns));
    const float row = static_cast<float>(shown / static_cast<uint32_t>(columns));
    const float tw = static_cast<float>(tileSet->tileWidth), th = static_cast<float>(tileSet->tileHeight);
    const float sx = static_cast<float>(tileSet->tileHSeparator),
                sy = static_cast<float>(tileSet->tileVSeparator);
    const float kx = texture.kx, ky = texture.ky;
    const float m = (word & kTileMirror) ? -1.0f : 1.0f, f = (word & kTileFlip) ? -1.0f : 1.0f;
    const bool rotated = (word & kTileRotate) != 0;
    const float offsetX = rotated ? th / 2 * (1 + f) : tw / 2 * (1 - m);
    const float offsetY = rotated ? tw / 2 * (1 - m) : th / 2 * (1 - f);
    tileSet->DrawPart(column * (2 * sx * kx + tw * kx) + sx * kx, row * (2 * sy * ky + th * ky) + sy * ky,
                      tw * kx, th * ky, x + offsetX, y + offsetY, m / kx, f / ky, rotated ? -90.0f : 0.0f,
                      colours, alpha);
}

// The animation frame truncated to a whole number; 0 for one that is not finite or does not fit (a
// saved state may hold anything).
int32_t AnimationFrame(float frame) {
    return frame > -2147483648.0f && frame < 2147483648.0f ? static_cast<int32_t>(frame) : 0;
}

// A float bound truncated towards zero and held to [low, high].
int32_t TruncatedWithin(double value, int32_t low, int32_t high) {
    if (!(value > low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

// The cells of the map inside a cull rectangle: [firstColumn, endColumn) x [firstRow, endRow).
struct CellRange {
    int32_t firstColumn, endColumn, firstRow, endRow;
    int64_t Count() const { return static_cast<int64_t>(endRow - firstRow) * (endColumn - firstColumn); }
};

CellRange RangeOf(const CullRect& rect, const CBackground* tileSet, const CTilemapLayerElement* element,
                  float x, float y) {
    const int32_t tw = tileSet->tileWidth, th = tileSet->tileHeight;
    const double xi = std::trunc(x), yi = std::trunc(y);
    return {TruncatedWithin((rect.left - xi) / tw, 0, element->width),
            TruncatedWithin((rect.right - xi + tw) / tw, 0, element->width),
            TruncatedWithin((rect.top - yi) / th, 0, element->height),
            TruncatedWithin((rect.bottom - yi + th) / th, 0, element->height)};
}

// The tiles of one row's cells in the range written from out on; the end of what was written.
TexturedVertex* WriteRow(TexturedVertex* out, const CBackground* tileSet, const TileSetTexture& texture,
                         const uint32_t* cells, const CellRange& range, int32_t row, float x, float y,
                         float depth, uint32_t mask, int32_t frame) {
    const float fw = static_cast<float>(tileSet->tileWidth), fh = static_cast<float>(tileSet->tileHeight);
    for (int32_t column = range.firstColumn; column < range.endColumn; ++column) {
        const uint32_t word = cells[column] & mask;
        const uint32_t shown = TileSet_ShownTile(tileSet, word, frame);
        if (shown == 0) continue;
        WriteTile(out, texture, tileSet->tileColumns, word, shown, x + static_cast<float>(column) * fw,
                  y + static_cast<float>(row) * fh, fw, fh, kWhite, depth);
        out += 6;
    }
    return out;
}

const uint32_t* RowCells(const CTilemapLayerElement* element, int32_t row) {
    return element->cells + static_cast<int64_t>(row) * element->width;
}

// A range too large to keep: its tiles written into the batcher at every draw, in requests of whole rows
// where a row fits one.
void StreamCells(const CellRange& range, const CBackground* tileSet, const TileSetTexture& texture,
                 const CTilemapLayerElement* element, float x, float y, float depth, uint32_t mask,
                 int32_t frame) {
    const int32_t rowsPerRequest = std::max(1, kCellsPerRequest / (range.endColumn - range.firstColumn));
    for (int32_t row = range.firstRow; row < range.endRow;) {
        const int32_t endRow = std::min(range.endRow, row + rowsPerRequest);
        // A row wider than a request goes in pieces of columns.
        for (int32_t column = range.firstColumn; column < range.endColumn; column += kCellsPerRequest) {
            const CellRange part{column, std::min(range.endColumn, column + kCellsPerRequest), row, endRow};
            auto* start = static_cast<TexturedVertex*>(
                GR_Batch_AllocVertices(PR_TRIANGLELIST, texture.texture, sizeof(TexturedVertex),
                                       static_cast<int>(part.Count() * 6)));
            if (start == nullptr) return; // the batch cannot grow: the rest is not drawn
            TexturedVertex* out = start;
            for (int32_t r = row; r < endRow; ++r)
                out =
                    WriteRow(out, tileSet, texture, RowCells(element, r), part, r, x, y, depth, mask, frame);
            GR_Batch_ReturnVertices(static_cast<int>(part.Count() * 6 - (out - start)));
        }
        row = endRow;
    }
}

} // namespace

void TilemapDrawCacheDelete::operator()(CTilemapDrawCache* cache) const {
    delete cache;
}

namespace {

// What the kept vertices of this draw are built from (tilemap_draw_cache.h).
TilemapDrawInputs InputsOf(const CellRange& range, const CBackground* tileSet, const TileSetTexture& texture,
                           float x, float y, float depth, uint32_t mask, int32_t frame) {
    TilemapDrawInputs in;
    in.firstColumn = range.firstColumn, in.endColumn = range.endColumn;
    in.firstRow = range.firstRow, in.endRow = range.endRow;
    in.x = x, in.y = y, in.depth = depth;
    in.mask = mask;
    const int32_t frames = tileSet->frameCount;
    in.frame = frames >= 1 ? ((frame % frames) + frames) % frames : 0;
    in.tileSet = tileSet;
    in.tileWidth = tileSet->tileWidth, in.tileHeight = tileSet->tileHeight;
    in.tileColumns = tileSet->tileColumns, in.tileCount = tileSet->tileCount, in.frameCount = frames;
    in.frames = tileSet->frames.data(), in.frameEntries = tileSet->frames.size();
    in.uOffset = texture.uOffset, in.vOffset = texture.vOffset;
    in.uSize = texture.uSize, in.vSize = texture.vSize;
    in.uStep = texture.uStep, in.vStep = texture.vStep;
    return in;
}

bool SameCells(const TilemapDrawSlot& slot, const CTilemapLayerElement* element, const CellRange& range) {
    const size_t width = static_cast<size_t>(range.endColumn - range.firstColumn);
    const uint32_t* kept = slot.cells.data();
    for (int32_t row = range.firstRow; row < range.endRow; ++row, kept += width)
        if (std::memcmp(kept, RowCells(element, row) + range.firstColumn, width * sizeof(uint32_t)) != 0)
            return false;
    return true;
}

void CopyCells(TilemapDrawSlot* slot, const CTilemapLayerElement* element, const CellRange& range) {
    const size_t width = static_cast<size_t>(range.endColumn - range.firstColumn);
    slot->cells.resize(width * static_cast<size_t>(range.endRow - range.firstRow));
    uint32_t* kept = slot->cells.data();
    for (int32_t row = range.firstRow; row < range.endRow; ++row, kept += width)
        std::memcpy(kept, RowCells(element, row) + range.firstColumn, width * sizeof(uint32_t));
}

// Builds the slot's vertices for the draw. Its room for the words and the vertices is made first, the
// kept ones as they are: false, or std::bad_alloc (or the out-of-memory error), leaves the slot as it was.
bool BuildSlot(TilemapDrawSlot* slot, const TilemapDrawInputs& inputs, const CellRange& range,
               const CBackground* tileSet, const TileSetTexture& texture,
               const CTilemapLayerElement* element) {
    slot->cells.reserve(static_cast<size_t>(range.Count()));
    auto* start = static_cast<TexturedVertex*>(
        slot->vertices.Write(PR_TRIANGLELIST, sizeof(TexturedVertex), static_cast<int>(range.Count() * 6)));
    if (start == nullptr) return false;
    CopyCells(slot, element, range);
    TexturedVertex* out = start;
    for (int32_t row = range.firstRow; row < range.endRow; ++row)
        out = WriteRow(out, tileSet, texture, RowCells(element, row), range, row, inputs.x, inputs.y,
                       inputs.depth, inputs.mask, inputs.frame);
    slot->vertices.Finish(static_cast<int>(out - start));
    slot->inputs = inputs;
    return true;
}

// The one rule for kept vertices: a slot whose inputs and copy of the range's words equal this draw's is
// drawn as it is; otherwise the slot with the same inputs, else an unused one, else the least recently
// drawn, is built again. Null when memory is refused on the way: the element's cache (made at its first
// build, with room for all its slots) is then as it was.
TilemapDrawSlot* SlotFor(const CTilemapLayerElement* element, const TilemapDrawInputs& inputs,
                         const CellRange& range, const CBackground* tileSet, const TileSetTexture& texture) {
    CTilemapDrawCache* cache = element->drawCache.get();
    TilemapDrawSlot* chosen = nullptr;
    if (cache != nullptr) {
        for (const std::unique_ptr<TilemapDrawSlot>& slot : cache->slots)
            if (slot->inputs == inputs) {
                if (SameCells(*slot, element, range)) return slot.get();
                chosen = slot.get();
                break;
            }
        if (chosen == nullptr && cache->slots.size() == static_cast<size_t>(kTilemapDrawSlots))
            chosen = std::min_element(cache->slots.begin(), cache->slots.end(), [](const auto& a, const auto& b) {
                         return a->lastDraw < b->lastDraw;
                     })->get();
    }
    std::unique_ptr<CTilemapDrawCache> made;
    std::unique_ptr<TilemapDrawSlot> added;
    try {
        if (cache == nullptr) {
            made = std::make_unique<CTilemapDrawCache>();
            made->slots.reserve(kTilemapDrawSlots);
        }
        if (chosen == nullptr) {
            added = std::make_unique<TilemapDrawSlot>();
            chosen = added.get();
        }
        if (!BuildSlot(chosen, inputs, range, tileSet, texture, element)) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (made) element->drawCache.reset(made.release());
    cache = element->drawCache.get();
    if (added) cache->slots.push_back(std::move(added)); // into the room made with the cache
    ++cache->builds;
    return chosen;
}

void DrawCellsBatched(const CullRect& rect, const CBackground* tileSet, const TileSetTexture& texture,
                      const CTilemapLayerElement* element, float x, float y, float depth, uint32_t mask) {
    const CellRange range = RangeOf(rect, tileSet, element, x, y);
    if (range.firstRow >= range.endRow || range.firstColumn >= range.endColumn) return;
    const int32_t frame = AnimationFrame(element->frame);
    if (range.Count() > kKeptCellLimit) {
        StreamCells(range, tileSet, texture, element, x, y, depth, mask, frame);
        return;
    }
    const TilemapDrawInputs inputs = InputsOf(range, tileSet, texture, x, y, depth, mask, frame);
    TilemapDrawSlot* slot = SlotFor(element, inputs, range, tileSet, texture);
    if (slot == nullptr) {
        // Not kept: the tiles go through the batcher, as a range too large to keep does.
        StreamCells(range, tileSet, texture, element, x, y, depth, mask, frame);
        return;
    }
    slot->lastDraw = ++element->drawCache->draws;
    slot->vertices.Draw(texture.texture);
}

void DrawCellsTrimmed(const CBackground* tileSet, const TileSetTexture& texture,
                      const CTilemapLayerElement* element, float x, float y, uint32_t mask) {
    const int32_t frame = AnimationFrame(element->frame);
    const float fw = static_cast<float>(tileSet->tileWidth), fh = static_cast<float>(tileSet->tileHeight);
    static constexpr uint32_t kWhiteCorners[4] = {kWhite, kWhite, kWhite, kWhite};
    for (int32_t row = 0; row < element->height; ++row)
        for (int32_t column = 0; column < element->width; ++column) {
            const uint32_t word = element->cells[static_cast<int64_t>(row) * element->width + column] & mask;
            const uint32_t shown = TileSet_ShownTile(tileSet, word, frame);
            if (shown == 0) continue;
            DrawTrimmedTile(tileSet, texture, word, shown, x + static_cast<float>(column) * fw,
                            y + static_cast<float>(row) * fh, kWhiteCorners, 1.0f);
        }
}

} // namespace

void Layer_DrawTilemapElement(const CullRect& rect, const CLayer* layer, const CTilemapLayerElement* element,
                              float x, float y, float depth) {
    const CBackground* tileSet = Background_Data(element->tileSetIndex);
    if (!tileSet || !element->cells || tileSet->tileColumns < 1) return;
    TileSetTexture texture;
    if (!PrepareTexture(tileSet, &texture)) return;
    if (layer) {
        x = element->x + layer->xOffset;
        y = element->y + layer->yOffset;
        depth = g_DrawDepth;
    }
    const uint32_t mask = element->mask & g_TilemapGlobalMask;
    if (texture.trimmed)
        DrawCellsTrimmed(tileSet, texture, element, x, y, mask);
    else if (tileSet->tileWidth > 0 && tileSet->tileHeight > 0)
        DrawCellsBatched(rect, tileSet, texture, element, x, y, depth, mask);
}

void Tilemap_DrawTile(const CBackground* tileSet, uint32_t word, int32_t frame, float x, float y,
                      float depth) {
    word &= g_TilemapGlobalMask;
    if (tileSet->tileColumns < 1) return;
    const uint32_t shown = TileSet_ShownTile(tileSet, word, frame);
    if (shown == 0) return;
    TileSetTexture texture;
    if (!PrepareTexture(tileSet, &texture)) return;
    if (texture.trimmed) {
        const uint32_t colours[4] = {g_DrawColour, g_DrawColour, g_DrawColour, g_DrawColour};
        DrawTrimmedTile(tileSet, texture, word, shown, x, y, colours,
                        static_cast<float>(g_DrawAlpha) / 255.0f);
        return;
    }
    auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture.texture, 24, 6));
    if (out == nullptr) return;
    WriteTile(out, texture, tileSet->tileColumns, word, shown, x, y, static_cast<float>(tileSet->tileWidth),
              static_cast<float>(tileSet->tileHeight), g_DrawColour, depth);
}
