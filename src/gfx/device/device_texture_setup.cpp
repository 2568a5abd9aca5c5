// Making a texture's device objects: choosing its texels (CPU copy, handed-in pixels, or the decoded
// source), the size limit, the mip chain built on the CPU, and the gpu layer's texture.
#include "gfx/device/device_texture.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device.h"
#include "gfx/device/render_state_link.h"
#include "gfx/device/texture_stages.h"
#include "gfx/image/png_decode.h"
#include "gfx/image/qoi_decode.h"
#include "gfx/texture/texture_debug.h"
#include "storage/show_message.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kLargestSide = 16384;

// Texels the setup uploads, and the decoded block it owns when it decoded them itself.
struct Texels {
    const uint8_t* data = nullptr;
    MemoryManagerPtr<uint8_t> decoded;
};

// Decodes the texture's source blob; false when it cannot be decoded.
bool DecodeSource(DeviceTexture* texture, Texels* texels) {
    const uint8_t* blob = texture->source;
    const size_t size = static_cast<size_t>(texture->sourceSize);
    int width = -1, height = -1;
    if (size >= 16 && std::memcmp(blob, "RAW ", 4) == 0) {
        texels->data = blob + 16;
        return true; // the size was read and checked against the blob when the texture was made
    }
    if (QOI_HasMagic(blob, size))
        texels->decoded.reset(QOI_Decode(blob, size, &width, &height));
    else
        texels->decoded.reset(
            ReadPNGFile(blob, size, &width, &height, (texture->flags & kTextureNoGlobalScale) == 0));
    if (texels->decoded == nullptr) return false;
    texels->data = texels->decoded.get();
    texture->width = width;
    texture->height = height;
    return true;
}

int MipLevels(const DeviceTexture* texture, bool mipCapable, int mipMode) {
    if (!mipCapable || !(mipMode == 1 || (mipMode == 2 && (texture->flags & kTextureMarkedForMips))))
        return 1;
    int levels = 1;
    for (int side = texture->width > texture->height ? texture->width : texture->height; side > 1; side /= 2)
        ++levels;
    if (texture->mipLimit >= 1 && levels >= texture->mipLimit + 1) levels = texture->mipLimit + 1;
    return levels;
}

// Averages the previous level into the next: pairs of texels when the previous level is one texel wide or
// high, else squares of four; each byte rounded down; a last odd row or column is left out.
void Reduce(const uint8_t* previous, int width, int height, uint8_t* next, int bpp) {
    const int nextWidth = width / 2 > 1 ? width / 2 : 1, nextHeight = height / 2 > 1 ? height / 2 : 1;
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    if (width == 1 || height == 1) {
        const int count = nextWidth * nextHeight;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < bpp; ++c)
                next[i * bpp + c] =
                    static_cast<uint8_t>((previous[2 * i * bpp + c] + previous[(2 * i + 1) * bpp + c]) / 2);
        return;
    }
    for (int y = 0; y < nextHeight; ++y)
        for (int x = 0; x < nextWidth; ++x) {
            const uint8_t* a = previous + rowBytes * (2 * y) + static_cast<size_t>(2 * x) * bpp;
            const uint8_t* b = a + rowBytes;
            uint8_t* out = next + (static_cast<size_t>(y) * nextWidth + x) * bpp;
            for (int c = 0; c < bpp; ++c)
                out[c] = static_cast<uint8_t>((a[c] + a[bpp + c] + b[c] + b[bpp + c]) / 4);
        }
}

void UploadMipChain(GpuTexture* gpu, const uint8_t* texels, int width, int height, int levels, int bpp) {
    const size_t scratchBytes =
        static_cast<size_t>(bpp) * (width / 2 > 1 ? width / 2 : 1) * (height / 2 > 1 ? height / 2 : 1);
    std::vector<uint8_t> scratch[2] = {std::vector<uint8_t>(scratchBytes),
                                       std::vector<uint8_t>(scratchBytes)};
    const uint8_t* previous = texels;
    for (int level = 1; level < levels && (width > 1 || height > 1); ++level) {
        uint8_t* next = scratch[level & 1].data();
        Reduce(previous, width, height, next, bpp);
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
        Gpu_UpdateTexture(gpu, level, 0, 0, width, height, next);
        previous = next;
    }
}

// Made under another device generation, or a render target made with another sample count than targets
// get now.
bool Stale(const DeviceTexture* texture) {
    const GraphicsDeviceState& device = GR_D3D_GetDeviceState();
    const DeviceTextureViews* views = texture->views;
    if (views->generation != device.generation) return true;
    return texture->renderTarget && views->desc.samples != device.multisampleCount;
}

} // namespace

void SetupD3DTexture(DeviceTexture* texture, int mipMode, const uint8_t* pixels, int width, int height) {
    if (texture == nullptr || texture->unusable) return;
    Texels texels;
    if (texture->source == nullptr) {
        texels.data = texture->pixels;
    } else if (pixels != nullptr) {
        texels.data = pixels;
        texture->width = width;
        texture->height = height;
    } else if (!DecodeSource(texture, &texels)) {
        texture->unusable = true;
        return;
    }
    if (texture->width > kLargestSide || texture->height > kLargestSide) {
        // Shown once: the texture is never set up again.
        char text[256];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger "
                      "than the maximum allowable dimension (%d)\n",
                      texture->width, texture->height, kLargestSide);
        texture->unusable = true;
        Platform_ShowMessage(text);
        return;
    }

    GpuFormat format = GpuFormat::RGBA8;
    const bool known = GR_D3D_FormatToGpu(texture->format, &format);
    const bool target = texture->renderTarget;
    // Owned here until the device texture is made: a refusal on the way frees it, and the texture is set
    // up again at its next use.
    auto owned = std::make_unique<DeviceTextureViews>();
    DeviceTextureViews* views = owned.get();
    if (format == GpuFormat::RGBA8 && known && !target) views->viewFlags |= kViewMipCapable;
    GpuTextureDesc& desc = views->desc;
    desc.width = texture->width;
    desc.height = texture->height;
    desc.format = format;
    desc.levels = MipLevels(texture, (views->viewFlags & kViewMipCapable) != 0, mipMode);
    desc.renderTarget = target;
    desc.depthStencil = target && (texture->flags & kTextureTargetDepth);
    if (target && GR_D3D_GetDeviceState().multisampleCount > 1) {
        desc.samples = GR_D3D_GetDeviceState().multisampleCount;
        views->viewFlags |= kViewMultisampled;
    }
    if (known && texture->width >= 1 && texture->height >= 1) views->texture = Gpu_CreateTexture(desc);
    views->generation = GR_D3D_GetDeviceState().generation;
    texture->views = owned.release();

    if (views->texture != nullptr && texels.data != nullptr) {
        const int bpp = Graphics_BytesPerPixel(texture->format);
        Gpu_UpdateTexture(views->texture, 0, 0, 0, texture->width, texture->height, texels.data);
        if (desc.levels > 1) {
            UploadMipChain(views->texture, texels.data, texture->width, texture->height, desc.levels, bpp);
            views->viewFlags |= kViewMipChain;
        }
    }
    if (!(texture->flags & kTextureResident)) {
        texture->flags |= kTextureResident;
        if (g_TextureDebugLevel != 0) TextureDebug_Unpacked(texture);
        GR_D3D_NotifyResidency(texture->id);
    }
}

void GR_D3D_EnsureTexture(DeviceTexture* texture, bool resolve, int mipMode, const uint8_t* pixels, int width,
                          int height) {
    if (texture == nullptr || !GR_D3D_HasDevice()) return;
    DeviceTextureViews* views = texture->views;
    if (views != nullptr && mipMode != -1) {
        const bool marked = (texture->flags & kTextureMarkedForMips) != 0;
        const int mode = mipMode == 2 ? (marked ? 1 : 0) : mipMode;
        const bool chain = (views->viewFlags & kViewMipChain) != 0;
        const bool rebuild =
            (mode == 1 && (views->viewFlags & kViewMipCapable) && !chain) || (mode == 0 && chain);
        if (rebuild) {
            GR_D3D_FreeDeviceObjects(texture);
            SetupD3DTexture(texture, mipMode, pixels, width, height);
            return;
        }
    }
    if (texture->views == nullptr || Stale(texture)) {
        GR_D3D_FreeDeviceObjects(texture);
        SetupD3DTexture(texture, mipMode, pixels, width, height);
        return;
    }
    DeviceTextureViews* current = texture->views;
    if (resolve && (current->viewFlags & (kViewMultisampled | kViewRenderedTo)) ==
                       (kViewMultisampled | kViewRenderedTo)) {
        Gpu_ResolveTexture(current->texture);
        // A target still bound takes more drawing before it is sampled again.
        if (!GR_D3D_IsBoundColourTarget(texture)) current->viewFlags &= ~kViewRenderedTo;
    }
}

void GR_D3D_PrefetchTexture(DeviceTexture* texture) {
    GR_D3D_EnsureTexture(texture, true, RenderState_StageMipMode(0), nullptr, 0, 0);
}

void GR_D3D_PrefetchTextureFromPixels(DeviceTexture* texture, const uint8_t* pixels, int width, int height) {
    if (texture == nullptr || pixels == nullptr) return;
    GR_D3D_EnsureTexture(texture, true, RenderState_StageMipMode(0), pixels, width, height);
}
