// DeviceTexture: the device side of every texture the engine samples from or draws into. It holds its
// engine format, its size and either a CPU copy of its texels or the still encoded image it was made
// from ("RAW ", PNG, or the engine's page format), and, once the device needs it, a DeviceTextureViews
// record with the gpu layer's texture. Device objects are made lazily (SetupD3DTexture) on the first
// bind, prefetch or use as a target, and made again when the device generation changes. Every
// DeviceTexture is linked into one list of all device textures. Main thread only.
//
// Engine formats: 6 RGBA8 (bytes R, G, B, A), 9 R16F, 10 R32F, 11 B4G4R4A4, 12 R8, 13 RG8, 14 RGBA16F,
// 15 RGBA32F. The block-compressed formats 1 to 5 and formats 7 and 8 have no gpu-layer format: such a
// texture gets no device objects and samples as the white texture.
#pragma once

#include "platform/gpu/gpu_texture.h"

#include <cstddef>
#include <cstdint>

// DeviceTexture flags.
enum : uint32_t {
    kTextureNoGlobalScale = 0x2, // the global texture scale does not apply when the source is decoded
    kTextureMarkedForMips = 0x10,
    kTextureResident = 0x80, // device objects exist
    kTextureKept = 0x100,    // kept when all device objects are released at once
    kTextureTargetDepth = 0x200,
};

// GR_D3D_CreateTexture creation flags.
enum : uint32_t {
    kCreateRenderTarget = 0x2,
    kCreateDepth = 0x4, // with kCreateRenderTarget only
    kCreateMarkedForMips = 0x20,
    kCreateKept = 0x40,
};

// DeviceTextureViews flags.
enum : uint32_t {
    kViewRenderedTo = 0x1,
    kViewMultisampled = 0x2,
    kViewMipCapable = 0x4,
    kViewMipChain = 0x8,
};

struct DeviceTextureViews {
    GpuTextureDesc desc;
    // Sampled; render targets are drawn into it with its depth buffer, or, when multisampled (desc.samples),
    // into the gpu texture's multisampled buffers, resolved into it before it is sampled or read.
    GpuTexture* texture = nullptr;
    uint32_t generation = 0;
    uint32_t viewFlags = 0;
};

struct DeviceTexture {
    int format = 0;
    int width = 0, height = 0;
    int mipLimit = 0; // 0 no limit; n >= 1 caps the mip chain at n + 1 levels
    int id = -1;      // the texture id in the texture table
    uint32_t flags = 0;
    DeviceTextureViews* views = nullptr; // null while not resident
    uint8_t* pixels = nullptr;           // CPU copy, bytes per texel x width x height; null for targets
    const uint8_t* source = nullptr;     // encoded image the texture decodes from
    int sourceSize = 0;
    bool renderTarget = false;
    // The source could not be decoded or the size limit was met: no device objects are tried again, and
    // the size message is not repeated.
    bool unusable = false;
    DeviceTexture* next = nullptr;
};

// What the creators report: width, height, bits per texel, a zero word, format.
struct TextureInfo {
    int width = 0, height = 0;
    int bitsPerTexel = 0;
    int zero = 0;
    int format = 0;
};

// Bytes per texel of an engine format: 6 and 10 give 4; 9, 11 and 13 give 2; 14 gives 8; 15 gives 16;
// any other format 1.
int Graphics_BytesPerPixel(int format);
// The gpu layer's format of an engine format; false for formats it has none for.
bool GR_D3D_FormatToGpu(int format, GpuFormat* out);

// The head of the list of all device textures (newest first).
DeviceTexture* DeviceTexture_First();

// A new record of that size with nothing else set, linked into the list.
DeviceTexture* DeviceTexture_New(int width, int height, int mipLimit);
// A texture with a CPU copy (not a target: size clamped to the largest texture side, copy zero-filled) or a
// render target (kCreateRenderTarget: size as given, no mips, no CPU copy; kCreateDepth gives it a depth
// buffer). A width or height of 0 gives an empty texture of that format.
[[nodiscard]] DeviceTexture* GR_D3D_CreateTexture(int width, int height, int mipLimit, uint32_t creationFlags, int format);
// A texture of the format made from the texels (byteSize bytes, rows of width texels).
[[nodiscard]] DeviceTexture* GR_D3D_CreateTextureFromRGBA(const uint8_t* pixels, int byteSize, int width, int height,
                                            TextureInfo* info, int format);
// A texture that keeps the blob as its source, by the blob's first four bytes: "RAW " (width, height and
// kind as u32 at 4, 8 and 12, texels from 16; kind 1 is format 11, others format 6), PNG or the engine's
// page format (format 6, size from the header; when that cannot be read, "an error occured" on the debug
// console and a 1 x 1 texture of format 0). Null for any other blob and for a "RAW " blob whose texels do
// not fit in it. No texels are decoded here. Whether the texture owns the blob is the blob-owner test's.
[[nodiscard]] DeviceTexture* Texture_DecodeBlob(const uint8_t* blob, int blobSize, TextureInfo* info,
                                  bool applyGlobalScale);

// Blobs for which the test answers true lie in memory the texture does not own (the loaded game data,
// the embedded image table); the others are freed with the texture. Without a test every blob is owned.
void Texture_SetBorrowedBlobTest(bool (*test)(const uint8_t* blob));

namespace Graphics {
// Copies srcWidth x srcHeight texels of srcFormat into the CPU copy (clipped to the texture) and repeats
// the last source column and row into the next texel column and row when the source is smaller; uploads
// the whole copy when the texture is resident. True for an empty texture or source; false (with a debug
// message) for another format or too few source bytes.
bool CopySurface(DeviceTexture* texture, int srcWidth, int srcHeight, const uint8_t* srcPixels,
                 int srcByteSize, int srcFormat);
} // namespace Graphics

// Uploads a rectangle of the CPU copy, clipped to the texture; true without effect when the texture is not
// resident or the rectangle is empty, false only for a null texture or CPU copy.
bool GR_D3D_UpdateTextureRegion(DeviceTexture* texture, int x, int y, int w, int h);

// Creates the device objects (see device_texture_setup.cpp). mipMode: -1 none requested, 0 off, 1 on,
// 2 only for textures marked for mipmaps. pixels, width and height are decoded texels handed in by the
// caller, used only for a texture with a source blob.
void SetupD3DTexture(DeviceTexture* texture, int mipMode, const uint8_t* pixels, int width, int height);
// Makes the device objects current: rebuilt for a mip mode that needs another chain, made when missing or
// stale (another device generation, or a target made with another sample count than targets get now).
// With resolve, a multisampled target drawn into since its last resolve is resolved; it stays marked as
// drawn into while it is bound for drawing. Null, or no device, does nothing.
void GR_D3D_EnsureTexture(DeviceTexture* texture, bool resolve, int mipMode, const uint8_t* pixels, int width,
                          int height);
void GR_D3D_PrefetchTexture(DeviceTexture* texture);
void GR_D3D_PrefetchTextureFromPixels(DeviceTexture* texture, const uint8_t* pixels, int width, int height);
// Releases the device objects; the record stays.
void GR_D3D_FreeDeviceObjects(DeviceTexture* texture);
// Drops the texture from the batch and the render-target stack, then releases its device objects.
void GR_D3D_ReleaseTexture(DeviceTexture* texture);
// Frees the record completely. A texture that is a colour target on the target stack (other than the
// screen texture) is refused with the script error "Cannot free this surface - call surface_reset_target
// before calling surface_free\n".
void GR_Surface_FreeChecked(DeviceTexture* texture);

// Called with the texture id whenever a texture becomes resident or stops being so (the texture groups
// recompute their status); installed by the texture table.
void GR_D3D_SetResidencyHook(void (*hook)(int id));
void GR_D3D_NotifyResidency(int id);

// The largest side of textures made from texels: 2048 until the device sets it (the device's own largest
// texture size, at most 16384).
int GR_D3D_MaxTextureSize();
void GR_D3D_SetMaxTextureSize();
