/*
 * Turns surface ids into texture ids and hands the drawing to the texture routines, so scaling,
 * tiling and blending are decided there. What is added here is the conversion of degrees to
 * radians, the scale worked out from a wanted size, and the checks around reading pixels back. The
 * readback submits the batch first, then tests surface, format and rectangle in that order before
 * it copies.
 */
#include "gfx/surface/surface_draw.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/device/device.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/values/code_error.h"

namespace {

// Pi / 180: an angle of 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

} // namespace

void GR_Surface_Draw(int id, float x, float y) {
    if (const CSurface* surface = GR_Surface_Find(id)) GR_Texture_Draw(surface->texture, x, y);
}

void GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha) {
    if (const CSurface* surface = GR_Surface_Find(id))
        GR_Texture_DrawStretched(surface->texture, 0, 0, x, y, xScale, yScale, angle * kDegreesToRadians,
                                 colour, alpha);
}

void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour,
                              float alpha) {
    const CSurface* surface = GR_Surface_Find(id);
    // The surface's own size is tested as well because it divides below: a surface 320 wide drawn
    // 640 wide gets an x scale of 2.
    if (surface == nullptr || width <= 0 || height <= 0 || surface->width < 1 || surface->height <= 0) return;
    GR_Texture_DrawStretched(surface->texture, 0, 0, x, y, width / static_cast<float>(surface->width),
                             height / static_cast<float>(surface->height), 0, colour, alpha);
}

bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, uint32_t colour, float alpha) {
    const CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr) {
        Code_RaiseErrorText("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(surface->texture, left, top, width, height, x, y, xScale, yScale, 0, colour,
                               alpha);
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    if (const CSurface* surface = GR_Surface_Find(id))
        GR_Texture_DrawPartExt(surface->texture, left, top, width, height, x, y, xScale, yScale,
                               angle * kDegreesToRadians, c1, c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                          bool tileVertically, float areaX, float areaY, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha) {
    if (const CSurface* surface = GR_Surface_Find(id))
        GR_Texture_DrawTiled(surface->texture, 0, 0, x, y, xScale, yScale, tileHorizontally, tileVertically,
                             areaX, areaY, areaWidth, areaHeight, colour, alpha);
}

uint8_t* GR_Surface_Screenshot_Part(int id, int x, int y, int width, int height) {
    if (!GR_D3D_HasDevice()) return nullptr;
    // Drawing still queued for the surface has to reach its texture before the pixels are read.
    GR_Batch_Flush();
    const CSurface* surface = GR_Surface_Find(id);
    DeviceTexture* texture = surface != nullptr ? GR_Texture_GetD3D(surface->texture) : nullptr;
    if (texture == nullptr) return nullptr;
    const int format = GR_Surface_GetFormat(id);
    if (format != 6) {
        DebugConsole().Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                              GR_Surface_FormatName(format), GR_Surface_FormatName(6));
        return nullptr;
    }
    // Summed in 64 bits, as x + width can pass INT32_MAX: 2147483647 + 1 would overflow an int.
    const int64_t right = int64_t{x} + width, bottom = int64_t{y} + height;
    // Reports and carries on: on a surface 100 wide, x = 90 with width 20 ends at 110, so the
    // message is written and the rectangle is still read.
    if (x < 0 || y < 0 || right > surface->width || bottom > surface->height)
        DebugConsole().Output(
            "Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width,
            height);
    if (width <= 0 || height <= 0) return nullptr;
    // Strict comparisons, so a rectangle that only touches an edge does not overlap: x = 100 on a
    // surface 100 wide has no pixel to read.
    const bool overlaps = x < surface->width && y < surface->height && right > 0 && bottom > 0;
    if (overlaps) return GR_Texture_ReadPixelsExt(texture, x, y, width, height);
    // Entirely outside, so the device is not asked. The cast comes first to keep the product out
    // of int arithmetic; 16 x 16 takes 1024 bytes.
    return static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(width) * height * 4, __FILE__, __LINE__, true));
}
