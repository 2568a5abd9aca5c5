// Pixels of a surface into a buffer and back, through the graphics lookup.
#include "base/memory_manager.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_graphics.h"

#include <climits>

namespace {

BufferGraphicsLookup s_lookup;

// The surface's size when it has a texture to read or write, with its byte count; false otherwise.
bool SurfaceBytes(int32_t id, BufferSurfaceSize* surface, int64_t* count) {
    if (s_lookup.surfaceSize == nullptr || !s_lookup.surfaceSize(id, surface)) return false;
    if (surface->width <= 0 || surface->height <= 0 || surface->bytesPerPixel <= 0) return false;
    *count = static_cast<int64_t>(surface->width) * surface->height * surface->bytesPerPixel;
    return true;
}

} // namespace

void Buffer_SetGraphicsLookup(const BufferGraphicsLookup& lookup) {
    s_lookup = lookup;
}

const BufferGraphicsLookup& Buffer_GraphicsLookup() {
    return s_lookup;
}

bool Buffer_SurfaceExists(int32_t id) {
    return s_lookup.surfaceExists != nullptr && s_lookup.surfaceExists(id);
}

void IBuffer::GetSurface(int32_t surfaceId) {
    BufferSurfaceSize surface;
    int64_t count = 0;
    if (!SurfaceBytes(surfaceId, &surface, &count) || s_lookup.readSurface == nullptr) return;
    MemoryManagerPtr<uint8_t> rows(
        static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(count), __FILE__, __LINE__, true)));
    if (rows == nullptr || !s_lookup.readSurface(surfaceId, rows.get())) return;
    const int64_t rowBytes = static_cast<int64_t>(surface.width) * surface.bytesPerPixel;
    if (rowBytes > INT32_MAX) return;
    for (int32_t row = 0; row < surface.height; ++row) {
        if (WriteBlock(buffer_u8, rows.get() + row * rowBytes, static_cast<int32_t>(rowBytes)) != kBufferDone)
            break;
    }
}

void IBuffer::SetSurface(int32_t surfaceId, int32_t offset) {
    BufferSurfaceSize surface;
    int64_t count = 0;
    if (offset < 0 || !SurfaceBytes(surfaceId, &surface, &count) || s_lookup.writeSurface == nullptr) return;
    if (size < offset + count) return;
    s_lookup.writeSurface(surfaceId, data + offset);
}
