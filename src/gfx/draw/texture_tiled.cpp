// The two tiling calls: whole textures over a given area, and page entries over the cull rectangle.
#include "gfx/draw/draw_state.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/draw/texture_quads.h"
#include "gfx/draw/vertices.h"
#include "gfx/draw/view_area.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The largest whole number of rectangles of six vertices in one request (16380 vertices).
constexpr int kQuadsPerRequest = 16384 / 6;

// A count of tiles held to 0..kTiledMaxTiles; NaN gives 0.
int64_t TileCount(double count) {
    if (!(count >= 1.0)) return 0;
    return count < static_cast<double>(kTiledMaxTiles) ? static_cast<int64_t>(count) : kTiledMaxTiles;
}

bool (*g_cameraSimple)() = nullptr;

// Tile positions along one axis of a whole-texture tiling: count positions every step from first. An
// untiled axis has one, at the nearest whole start; a tiled one runs while below the area's far edge.
// Positions are whole numbers kept in doubles, so that any start, area and step is placed without
// overflow, and the first one inside the area is found without walking to it.
struct Axis {
    double first, step;
    int64_t count;
};

Axis TileAxis(float start, double step, bool tiled, float areaStart, float areaSize) {
    const double origin = std::round(static_cast<double>(start));
    if (!tiled) return {origin, step, 1};
    double first = std::fmod(origin, step);
    if (first > 0.0) first -= step;
    // Steps are skipped while the tile would end before the area's start.
    const double skipped = std::ceil((areaStart - first) / step) - 1.0;
    if (skipped > 0.0) first += skipped * step;
    const double count = std::ceil((static_cast<double>(areaStart) + areaSize - first) / step);
    return {first, step, TileCount(count)};
}

} // namespace

void GR_Texture_SetCameraSimpleTest(bool (*test)()) {
    g_cameraSimple = test;
}

bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaX, float areaY,
                          float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    const CTexture* record = TextureQuad_RecordOfId(id);
    if (record == nullptr) return false;
    const float width = record->width * xScale, height = record->height * yScale;
    if (!(width >= 1.0f) || !(height >= 1.0f)) return true; // a step below 1, or NaN
    const Axis columns = TileAxis(x, std::trunc(width), tileHorizontally, areaX, areaWidth);
    const Axis rows = TileAxis(y, std::trunc(height), tileVertically, areaY, areaHeight);
    const uint32_t word = TextureQuad_ColourWord(colour, alpha, true);
    const float u1 = record->width * record->texelWidth, v1 = record->height * record->texelHeight;
    int64_t budget = kTiledMaxTiles;
    for (int64_t i = 0; i < columns.count; ++i) {
        const double column = columns.first + static_cast<double>(i) * columns.step;
        for (int64_t j = 0; j < rows.count; ++j, --budget) {
            if (budget == 0) return true;
            const double row = rows.first + static_cast<double>(j) * rows.step;
            auto* fan =
                static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLEFAN, record->texture, 24, 4));
            if (fan == nullptr) return true;
            const float left = static_cast<float>(column) - xScale * xOrigin;
            const float top = static_cast<float>(row) - yScale * yOrigin;
            fan[0] = {0.0f, 0.0f, word, left, top, g_DrawDepth};
            fan[1] = {u1, 0.0f, word, left + width, top, g_DrawDepth};
            fan[2] = {u1, v1, word, left + width, top + height, g_DrawDepth};
            fan[3] = {0.0f, v1, word, left, top + height, g_DrawDepth};
        }
    }
    return true;
}

bool GR_Texture_DrawTiledTPE(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                             float xScale, float yScale, bool tileHorizontally, bool tileVertically,
                             uint32_t colour, float alpha) {
    const CTexture* record = TextureQuad_RecordOfEntry(entry);
    if (record == nullptr) return false;
    // A vanishing scale draws nothing, which is no failure.
    if (std::fabs(xScale) < 0.0001f || std::fabs(yScale) < 0.0001f) return true;
    if ((g_LoadedGame.newerLayout && g_cameraSimple != nullptr && !g_cameraSimple()) ||
        (!tileHorizontally && !tileVertically))
        return GR_Texture_DrawStretchedTPE(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour,
                                           alpha);
    const CullRect& area = GR_View_GetCullRect();
    const float stepX = entry->boundingWidth * std::fabs(xScale),
                stepY = entry->boundingHeight * std::fabs(yScale);
    if (!(stepX > 0.0f) || !(stepY > 0.0f)) return true;
    const float startX = tileHorizontally ? std::fmod(x - area.left, stepX) + area.left - stepX : x;
    const float startY = tileVertically ? std::fmod(y - area.top, stepY) + area.top - stepY : y;
    const int64_t columns = tileHorizontally ? TileCount((area.right - area.left + stepX - 1) / stepX + 2) : 1;
    const int64_t rows = tileVertically ? TileCount((area.bottom - area.top + stepY - 1) / stepY + 2) : 1;
    if (columns <= 0 || rows <= 0) return true;
    const uint32_t* corners = GR_Draw_CornerColours(colour, alpha);
    const uint32_t colours[4] = {corners[0], corners[1], corners[2], corners[3]};
    const float width = entry->targetWidth * xScale, height = entry->targetHeight * yScale;
    const float u0 = entry->x * record->texelWidth, v0 = entry->y * record->texelHeight;
    const float u1 = (entry->x + entry->width) * record->texelWidth;
    const float v1 = (entry->y + entry->height) * record->texelHeight;
    const float offsetX = entry->xOffset * std::fabs(xScale), offsetY = entry->yOffset * std::fabs(yScale);
    const int order[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Both counts are at most kTiledMaxTiles (2^20): the product fits.
    const int64_t total = std::min(columns * rows, kTiledMaxTiles);
    TexturedVertex* out = nullptr;
    int room = 0;
    for (int64_t tile = 0; tile < total; ++tile) {
        if (room == 0) {
            const int64_t left = total - tile;
            room = static_cast<int>(left < kQuadsPerRequest ? left : kQuadsPerRequest);
            out = static_cast<TexturedVertex*>(
                GR_Batch_AllocVertices(PR_TRIANGLELIST, record->texture, 24, room * 6));
            if (out == nullptr) return true;
        }
        const float left = startX + static_cast<float>(tile % columns) * stepX + offsetX;
        const float top = startY + static_cast<float>(tile / columns) * stepY + offsetY;
        const float xs[4] = {left, left + width, left + width, left};
        const float ys[4] = {top, top, top + height, top + height};
        for (int i = 0; i < 6; ++i) {
            const int corner = order[i];
            *out++ = {us[corner], vs[corner], colours[corner], xs[corner], ys[corner], g_DrawDepth};
        }
        --room;
    }
    return true;
}
