/*
 * Copies a rectangle of a device texture into CPU memory in two stages, and maps surface format
 * numbers to names. The part inside the texture is read into a tightly packed temporary block,
 * then copied row by row into a block of the full requested size, whose remaining texels stay
 * zero.
 */
#include "gfx/texture/texture_read.h"

#include "base/memory_manager.h"
#include "gfx/device_texture.h"
#include "gfx/vertex_batch.h"

#include <algorithm>
#include <cstring>

uint8_t* GR_Texture_ReadPixels(DeviceTexture* texture, int x, int y, int w, int h) {
    // Submitted before any check, so the batch goes out even when the call returns null.
    GR_Batch_Flush();
    if (texture == nullptr || w <= 0 || h <= 0) return nullptr;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The sums are 64-bit so that x + w cannot overflow. With x = -2, w = 10 and a texture width
    // of 5, x0 is 0 and 5 columns are left.
    const int64_t clippedWidth = std::min<int64_t>(int64_t{x} + w, texture->width) - x0;
    const int64_t clippedHeight = std::min<int64_t>(int64_t{y} + h, texture->height) - y0;
    if (clippedWidth <= 0 || clippedHeight <= 0) return nullptr;
    GR_D3D_EnsureTexture(texture, true, -1, nullptr, 0, 0);
    if (texture->views == nullptr || texture->views->texture == nullptr) return nullptr;
    const size_t bpp = static_cast<size_t>(Graphics_BytesPerPixel(texture->format));
    const size_t rowBytes = static_cast<size_t>(clippedWidth) * bpp;
    MemoryManagerPtr<uint8_t> region(static_cast<uint8_t*>(
        MemoryManager_Alloc(rowBytes * static_cast<size_t>(clippedHeight), __FILE__, __LINE__, false)));
    if (!Gpu_ReadTexture(texture->views->texture, x0, y0, static_cast<int>(clippedWidth),
                         static_cast<int>(clippedHeight), region.get()))
        return nullptr;
    auto* block = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * bpp, __FILE__, __LINE__, true));
    // A negative x or y shifts the copy inside the block: x = -2 leaves two zero texels at the
    // start of each row.
    const size_t column = static_cast<size_t>(std::max(-x, 0)) * bpp;
    const int firstRow = std::max(-y, 0);
    for (int64_t row = 0; row < clippedHeight; ++row)
        std::memcpy(block + (static_cast<size_t>(firstRow + row) * static_cast<size_t>(w)) * bpp + column,
                    region.get() + static_cast<size_t>(row) * rowBytes, rowBytes);
    return block;
}

const char* GR_Surface_FormatName(int format) {
    switch (format) {
    case 6:
        return "surface_rgba8unorm";
    case 9:
        return "surface_r16float";
    case 10:
        return "surface_r32float";
    case 11:
        return "surface_rgba4unorm";
    case 12:
        return "surface_r8unorm";
    case 13:
        return "surface_rg8unorm";
    case 14:
        return "surface_rgba16float";
    case 15:
        return "surface_rgba32float";
    default:
        return "surface_unknown";
    }
}
