// Pixels of a surface into a buffer and back: whole rows of the surface's texture, read back from the
// graphics device and written to it.
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_batch.h"
#include "io/buffer/buffer.h"

#include <climits>

namespace {

struct SurfacePixels {
    DeviceTexture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowBytes = 0;
    int64_t count = 0;
};

// The surface's texture with its size and byte count; false when the surface has no texture on the
// device to read or write.
bool FindSurfacePixels(int32_t id, SurfacePixels* surface) {
    if (!GR_Surface_Exists(id)) return false;
    const CTexture* record = GR_Texture_GetInfo(GR_Surface_GetTexture(id));
    if (record == nullptr || !record->Resident()) return false;
    surface->texture = record->texture;
    surface->width = GR_Surface_GetWidth(id);
    surface->height = GR_Surface_GetHeight(id);
    const int32_t bytesPerPixel = Graphics_BytesPerPixel(surface->texture->format);
    if (surface->width <= 0 || surface->height <= 0 || bytesPerPixel <= 0) return false;
    surface->rowBytes = static_cast<int64_t>(surface->width) * bytesPerPixel;
    surface->count = surface->rowBytes * surface->height;
    return true;
}

} // namespace

void IBuffer::GetSurface(int32_t surfaceId) {
    SurfacePixels surface;
    if (!FindSurfacePixels(surfaceId, &surface) || surface.rowBytes > INT32_MAX) return;
    // What was drawn into the surface reaches it before it is read.
    GR_Batch_Flush();
    MemoryManagerPtr<uint8_t> rows(
        GR_Texture_ReadPixels(surface.texture, 0, 0, surface.width, surface.height));
    if (rows == nullptr) return;
    for (int32_t row = 0; row < surface.height; ++row) {
        if (WriteBlock(buffer_u8, rows.get() + row * surface.rowBytes,
                       static_cast<int32_t>(surface.rowBytes)) != kBufferDone)
            break;
    }
}

void IBuffer::SetSurface(int32_t surfaceId, int32_t offset) {
    SurfacePixels surface;
    if (offset < 0 || !FindSurfacePixels(surfaceId, &surface)) return;
    if (size < offset + surface.count) return;
    GR_Batch_Flush();
    GR_Texture_WriteRect(data + offset, surface.texture, 0, 0, surface.width, surface.height);
}
