// The drawing of tile maps and single tiles. An untrimmed tile set (a plain texture, or a texture-page
// entry that fills its whole rectangle) is drawn in batched quads computed from the tile grid; a trimmed
// entry is drawn cell by cell through the background's part drawing. A tile set whose texture is not
// resident yet draws nothing in that frame (its load is requested).
#include "room/layers/tilemap_draw.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex_batch.h"
#include "room/background.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/tilemap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The batcher's vertex limit in whole quads.
constexpr int32_t kCellsPerRequest = 16384 / 6;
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

// A float bound truncated towards zero and held to [low, high].
int32_t TruncatedWithin(double value, int32_t low, int32_t high) {
    if (!(value > low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

void DrawCellsBatched(const CullRect& rect, const CBackground* tileSet, const TileSetTexture& texture,
                      const CTilemapLayerElement* element, float x, float y, float depth, uint32_t mask) {
    const int32_t tw = tileSet->tileWidth, th = tileSet->tileHeight;
    const double xi = std::trunc(x), yi = std::trunc(y);
    const int32_t firstColumn = TruncatedWithin((rect.left - xi) / tw, 0, element->width);
    const int32_t endColumn = TruncatedWithin((rect.right - xi + tw) / tw, 0, element->width);
    const int32_t firstRow = TruncatedWithin((rect.top - yi) / th, 0, element->height);
    const int32_t endRow = TruncatedWithin((rect.bottom - yi + th) / th, 0, element->height);
    if (firstRow >= endRow || firstColumn >= endColumn) return;
    const int32_t frame = static_cast<int32_t>(element->frame);
    const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
    int64_t cellsLeft = static_cast<int64_t>(endRow - firstRow) * (endColumn - firstColumn);
    TexturedVertex* out = nullptr;
    int32_t room = 0; // quads left in the current request
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint32_t* cells = element->cells + static_cast<int64_t>(row) * element->width;
        for (int32_t column = firstColumn; column < endColumn; ++column, --cellsLeft) {
            const uint32_t word = cells[column] & mask;
            const uint32_t shown = TileSet_ShownTile(tileSet, word, frame);
            if (shown == 0) continue;
            if (room == 0) {
                room = static_cast<int32_t>(std::min<int64_t>(cellsLeft, kCellsPerRequest));
                out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture.texture,
                                                                          sizeof(TexturedVertex), room * 6));
            }
            WriteTile(out, texture, tileSet->tileColumns, word, shown, x + static_cast<float>(column) * fw,
                      y + static_cast<float>(row) * fh, fw, fh, kWhite, depth);
            out += 6;
            --room;
        }
    }
    if (room > 0) GR_Batch_ReturnVertices(room * 6);
}

void DrawCellsTrimmed(const CBackground* tileSet, const TileSetTexture& texture,
                      const CTilemapLayerElement* element, float x, float y, uint32_t mask) {
    const int32_t frame = static_cast<int32_t>(element->frame);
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
    WriteTile(out, texture, tileSet->tileColumns, word, shown, x, y, static_cast<float>(tileSet->tileWidth),
              static_cast<float>(tileSet->tileHeight), g_DrawColour, depth);
}
