// Device texture records: creation, the blob sources, CPU copies and their uploads, and freeing.
#include "gfx/device/device_texture.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/device/texture_clip.h"
#include "gfx/device/texture_stages.h"
#include "gfx/image/png_decode.h"
#include "gfx/image/qoi_decode.h"
#include "gfx/texture/texture_debug.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/values/code_error.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Head of the list chained through DeviceTexture::next. A record stays on it from
// DeviceTexture_New until Unlink.
DeviceTexture* g_first = nullptr;
bool (*g_borrowedBlobTest)(const uint8_t*) = nullptr;
void (*g_residencyHook)(int) = nullptr;
int g_maxTextureSize = 2048;

// Reads the lowest byte first and one byte at a time, so p needs no alignment: the bytes 0, 1, 0,
// 0 give 256.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Limits only the upper end; zero and negative sides pass through unchanged.
int Clamp(int side) {
    return side > g_maxTextureSize ? g_maxTextureSize : side;
}

// Each factor is widened before multiplying: 16384 x 16384 texels of 16 bytes come to 4294967296,
// too many for an int.
size_t CopyBytes(const DeviceTexture* texture) {
    return static_cast<size_t>(Graphics_BytesPerPixel(texture->format)) *
           static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height);
}

// Walks the links rather than the records, so the head is removed like any other entry. A texture
// that is not on the list changes nothing, and the caller still has to delete the record.
void Unlink(DeviceTexture* texture) {
    for (DeviceTexture** link = &g_first; *link != nullptr; link = &(*link)->next)
        if (*link == texture) {
            *link = texture->next;
            return;
        }
}

} // namespace

int Graphics_BytesPerPixel(int format) {
    switch (format) {
    case 6:
    case 10:
        return 4;
    case 9:
    case 11:
    case 13:
        return 2;
    case 14:
        return 8;
    case 15:
        return 16;
    default:
        return 1;
    }
}

// On false *out is left as it was, so a caller must test the result before relying on the format.
bool GR_D3D_FormatToGpu(int format, GpuFormat* out) {
    switch (format) {
    case 6:
        *out = GpuFormat::RGBA8;
        return true;
    case 9:
        *out = GpuFormat::R16F;
        return true;
    case 10:
        *out = GpuFormat::R32F;
        return true;
    case 11:
        *out = GpuFormat::B4G4R4A4;
        return true;
    case 12:
        *out = GpuFormat::R8;
        return true;
    case 13:
        *out = GpuFormat::RG8;
        return true;
    case 14:
        *out = GpuFormat::RGBA16F;
        return true;
    case 15:
        *out = GpuFormat::RGBA32F;
        return true;
    default:
        return false;
    }
}

DeviceTexture* DeviceTexture_First() {
    return g_first;
}

DeviceTexture* DeviceTexture_New(int width, int height, int mipLimit) {
    auto* texture = new DeviceTexture;
    texture->width = width;
    texture->height = height;
    texture->mipLimit = mipLimit;
    texture->next = g_first;
    g_first = texture;
    return texture;
}

DeviceTexture* GR_D3D_CreateTexture(int width, int height, int mipLimit, uint32_t creationFlags, int format) {
    const bool target = (creationFlags & kCreateRenderTarget) != 0;
    if (!target) width = Clamp(width), height = Clamp(height);
    DeviceTexture* texture = DeviceTexture_New(width, height, target ? 0 : mipLimit);
    texture->format = format;
    texture->renderTarget = target;
    if (target && (creationFlags & kCreateDepth)) texture->flags |= kTextureTargetDepth;
    if (creationFlags & kCreateMarkedForMips) texture->flags |= kTextureMarkedForMips;
    if (creationFlags & kCreateKept) texture->flags |= kTextureKept;
    // Targets and empty textures keep a null CPU copy, so code that reads pixels has to allow for
    // that.
    if (!target && width > 0 && height > 0) {
        // A refusal that raises takes the texture off the device's list with it: nothing else holds it.
        try {
            texture->pixels =
                static_cast<uint8_t*>(MemoryManager_Alloc(CopyBytes(texture), __FILE__, __LINE__, true));
        } catch (...) {
            Unlink(texture);
            delete texture;
            throw;
        }
    }
    return texture;
}

// The info reports the clamped size, but CopySurface gets the source's own size, which it needs to
// step through the rows. With a limit of 2048, a 4096 x 16 image in format 6 becomes 2048 x 16:
// rows are 16384 bytes apart in the source and the right half is cut off.
DeviceTexture* GR_D3D_CreateTextureFromRGBA(const uint8_t* pixels, int byteSize, int width, int height,
                                            TextureInfo* info, int format) {
    *info = TextureInfo{Clamp(width), Clamp(height), 8 * Graphics_BytesPerPixel(format), 0, format};
    DeviceTexture* texture = GR_D3D_CreateTexture(width, height, 0, 0, format);
    Graphics::CopySurface(texture, width, height, pixels, byteSize, format);
    return texture;
}

// The record points into the blob rather than copying it, so the blob must stay in place as long
// as the texture can be set up from it. Each null return comes before a record is made, so nothing
// is left on the list.
DeviceTexture* Texture_DecodeBlob(const uint8_t* blob, int blobSize, TextureInfo* info,
                                  bool applyGlobalScale) {
    if (blob == nullptr || blobSize < 4) return nullptr;
    const size_t size = static_cast<size_t>(blobSize);
    DeviceTexture* texture = nullptr;
    if (std::memcmp(blob, "RAW ", 4) == 0) {
        if (size < 16) return nullptr;
        const uint32_t width = ReadU32(blob + 4), height = ReadU32(blob + 8);
        if (width > INT32_MAX || height > INT32_MAX) return nullptr; // no texture side is that long
        const int format = ReadU32(blob + 12) == 1 ? 11 : 6;
        // Both sides are at most INT32_MAX here, so the product with up to 4 bytes a texel fits in
        // 64 bits. A 64 x 64 image of kind 1 needs 8192 bytes after the 16-byte header, a blob of
        // at least 8208.
        const uint64_t texels =
            uint64_t{width} * height * static_cast<uint64_t>(Graphics_BytesPerPixel(format));
        if (texels > size - 16) return nullptr;
        texture = DeviceTexture_New(static_cast<int>(width), static_cast<int>(height), 0);
        texture->format = format;
    } else if (std::memcmp(blob, "\x89PNG", 4) == 0 || QOI_HasMagic(blob, size)) {
        texture = DeviceTexture_New(1, 1, 0);
        int width = -1, height = -1;
        const bool sized = QOI_HasMagic(blob, size) ? QOI_GetSize(blob, size, &width, &height)
                                                    : PNG_GetSize(blob, size, &width, &height);
        // The sizes start at -1, so a header that gives none fails this test and the record keeps
        // its 1 x 1 size and format 0.
        if (sized && width > 0 && height > 0) {
            texture->width = width;
            texture->height = height;
            texture->format = 6;
        } else {
            DebugConsole().Output("an error occured");
        }
        // Read later by DecodeSource, when the PNG is decoded.
        if (!applyGlobalScale) texture->flags |= kTextureNoGlobalScale;
    } else {
        return nullptr;
    }
    texture->source = blob;
    texture->sourceSize = blobSize;
    *info = TextureInfo{texture->width, texture->height, texture->format == 6 ? 32 : 16, 0, texture->format};
    return texture;
}

void Texture_SetBorrowedBlobTest(bool (*test)(const uint8_t* blob)) {
    g_borrowedBlobTest = test;
}

bool Graphics::CopySurface(DeviceTexture* texture, int srcWidth, int srcHeight, const uint8_t* srcPixels,
                           int srcByteSize, int srcFormat) {
    // Tested before the format, so an empty copy succeeds even when the formats differ.
    if (texture->width == 0 || texture->height == 0 || srcWidth == 0 || srcHeight == 0) return true;
    if (srcFormat != texture->format) {
        DebugConsole().Output(
            "Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const size_t bpp = static_cast<size_t>(Graphics_BytesPerPixel(srcFormat));
    const int rows = srcHeight < texture->height ? srcHeight : texture->height;
    const int columns = srcWidth < texture->width ? srcWidth : texture->width;
    const size_t srcStride = bpp * static_cast<size_t>(srcWidth);
    // Only the rows that will be copied must be present, but each counts at the full source width.
    // A 100 x 50 source in format 6 going into a 64 x 32 texture needs 32 x 400 = 12800 bytes. The
    // negative sizes are caught first, since as size_t they would turn into huge values.
    if (srcPixels == nullptr || srcWidth < 0 || srcHeight < 0 || srcByteSize < 0 ||
        static_cast<size_t>(rows) * srcStride > static_cast<size_t>(srcByteSize)) {
        DebugConsole().Output(
            "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    if (texture->pixels == nullptr) return false;
    const size_t dstStride = bpp * static_cast<size_t>(texture->width);
    uint8_t* dst = texture->pixels;
    for (int row = 0; row < rows; ++row)
        std::memcpy(dst + dstStride * row, srcPixels + srcStride * row, bpp * columns);
    // A one-texel border repeats the edge, so filtering at the image's edge does not pull in garbage.
    if (srcWidth < texture->width)
        for (int row = 0; row < rows; ++row)
            std::memcpy(dst + dstStride * row + bpp * srcWidth, dst + dstStride * row + bpp * (srcWidth - 1),
                        bpp);
    // This repeats only the columns the source filled; the corner where the extra row and column
    // meet is set next. A 3 x 3 source in a 4 x 4 texture fills column 3 of rows 0 to 2, then row
    // 3 of columns 0 to 2, then texel 3, 3.
    if (srcHeight < texture->height)
        std::memcpy(dst + dstStride * srcHeight, dst + dstStride * (srcHeight - 1), bpp * columns);
    if (srcWidth < texture->width && srcHeight < texture->height)
        std::memcpy(dst + dstStride * srcHeight + bpp * srcWidth,
                    srcPixels + srcStride * (srcHeight - 1) + bpp * (srcWidth - 1), bpp);
    if (texture->views != nullptr && texture->views->texture != nullptr)
        Gpu_UpdateTexture(texture->views->texture, 0, 0, 0, texture->width, texture->height, texture->pixels);
    return true;
}

bool GR_D3D_UpdateTextureRegion(DeviceTexture* texture, int x, int y, int w, int h) {
    if (texture == nullptr || texture->pixels == nullptr) return false;
    if (texture->views == nullptr || texture->views->texture == nullptr) return true;
    TextureClip clip;
    if (!Texture_ClipRect(texture->width, texture->height, x, y, w, h, &clip)) return true;
    const size_t bpp = static_cast<size_t>(Graphics_BytesPerPixel(texture->format));
    const size_t rowBytes = bpp * static_cast<size_t>(clip.width);
    // The rows of the rectangle lie a full texture width apart in the CPU copy, so they are packed
    // together here for the upload. For a texture 8 texels wide in format 6, a clip starting at x
    // 2, y 3 begins at byte 4 x (3 x 8 + 2) = 104.
    std::vector<uint8_t> block(rowBytes * static_cast<size_t>(clip.height));
    for (int row = 0; row < clip.height; ++row)
        std::memcpy(block.data() + rowBytes * static_cast<size_t>(row),
                    texture->pixels +
                        bpp * (static_cast<size_t>(clip.y0 + row) * static_cast<size_t>(texture->width) +
                               static_cast<size_t>(clip.x0)),
                    rowBytes);
    Gpu_UpdateTexture(texture->views->texture, 0, clip.x0, clip.y0, clip.width, clip.height, block.data());
    return true;
}

// The CPU copy and source blob are kept, so GR_D3D_EnsureTexture can build the device objects
// again. Without a views record there is nothing to do, which makes a second call harmless.
void GR_D3D_FreeDeviceObjects(DeviceTexture* texture) {
    if (texture == nullptr || texture->views == nullptr) return;
    if (texture->flags & kTextureResident) {
        // Cleared before the hook runs, so code that checks the flag from there already finds the
        // texture not resident.
        texture->flags &= ~kTextureResident;
        if (g_TextureDebugLevel != 0) TextureDebug_Flushed(texture);
        GR_D3D_NotifyResidency(texture->id);
    }
    // The stages must let go of the texture while its gpu object still exists.
    GR_D3D_ForgetStageBindings(texture);
    Gpu_DestroyTexture(texture->views->texture);
    delete texture->views;
    texture->views = nullptr;
}

void GR_D3D_ReleaseTexture(DeviceTexture* texture) {
    if (texture == nullptr) return;
    GR_Batch_ForgetTexture(texture);
    GR_D3D_RemoveFromTargets(texture);
    GR_D3D_FreeDeviceObjects(texture);
}

void GR_Surface_FreeChecked(DeviceTexture* texture) {
    if (texture == nullptr) return;
    GR_Batch_ForgetTexture(texture);
    // A refused texture keeps its record, device objects and memory, though the batch has already
    // dropped it.
    if (texture != GR_D3D_ScreenTexture() && GR_D3D_IsColourTarget(texture)) {
        Code_RaiseError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    GR_D3D_RemoveFromTargets(texture);
    GR_D3D_UnbindEverywhere(texture);
    GR_D3D_FreeDeviceObjects(texture);
    // With no test installed the blob counts as owned and is freed here, so the test has to be set
    // before textures made from borrowed blobs are freed.
    if (texture->source != nullptr && (g_borrowedBlobTest == nullptr || !g_borrowedBlobTest(texture->source)))
        MemoryManager_Free(const_cast<uint8_t*>(texture->source));
    MemoryManager_Free(texture->pixels);
    // Has to precede the delete: the list would otherwise keep a pointer to freed memory.
    Unlink(texture);
    delete texture;
}

void GR_D3D_SetResidencyHook(void (*hook)(int id)) {
    g_residencyHook = hook;
}

// Called by SetupD3DTexture when a texture gains its device objects and by
// GR_D3D_FreeDeviceObjects when it loses them; the id alone does not say which.
void GR_D3D_NotifyResidency(int id) {
    if (g_residencyHook != nullptr) g_residencyHook(id);
}

int GR_D3D_MaxTextureSize() {
    return g_maxTextureSize;
}

// The smaller limit wins: a device reporting 32768 gives 16384, one reporting 8192 gives 8192.
// Textures created earlier keep the size they were clamped to.
void GR_D3D_SetMaxTextureSize() {
    const int device = Gpu_MaxTextureSize();
    constexpr int kLargestSide = 16384;
    g_maxTextureSize = device < kLargestSide ? device : kLargestSide;
}
