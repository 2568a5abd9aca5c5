// GPU textures: 2D images with mip levels that shaders sample through the texture stages, and render
// targets (textures that are drawn into, with an optional depth-stencil buffer of their own). Texel rows
// are top first everywhere (gpu.h states the conventions of the whole layer).
#pragma once

#include <cstddef>

struct GpuTexture;

enum class GpuFormat {
    RGBA8,    // bytes red, green, blue, alpha
    R16F,     // one half float
    R32F,     // one float
    B4G4R4A4, // one 16-bit word: blue in bits 0-3, green 4-7, red 8-11, alpha 12-15
    R8,       // one byte
    RG8,      // bytes red, green
    RGBA16F,  // four half floats
    RGBA32F,  // four floats
};

// Bytes of one texel in uploads and read-back.
int Gpu_BytesPerTexel(GpuFormat format);

struct GpuTextureDesc {
    int width = 0, height = 0;
    GpuFormat format = GpuFormat::RGBA8;
    int levels = 1;            // mip levels; level n is max(1, size >> n) on each side
    bool renderTarget = false; // can be bound with Gpu_SetRenderTargets; one level only
    bool depthStencil = false; // render targets only: with a 24-bit depth, 8-bit stencil buffer
    // Render targets only: 0 or 1 draws into the texture itself; a count in Gpu_MultisampleLevels draws
    // into a multisampled buffer of that many samples (the depth-stencil buffer has as many), which
    // Gpu_ResolveTexture brings into the texture that is sampled and read back.
    int samples = 0;
};

// The largest width or height a texture may have.
int Gpu_MaxTextureSize();

// The sample counts of multisampled render targets that the device offers, as a mask of the counts 2, 4,
// 8 and 16 (count n is bit n); 0 when it offers none.
int Gpu_MultisampleLevels();

// A texture with undefined contents. Null when a side is below 1 or above Gpu_MaxTextureSize, levels is
// below 1 or more than the sizes allow, a render target asks for more than one level, depthStencil is asked
// without renderTarget, samples above 1 are asked without renderTarget or are not a count of
// Gpu_MultisampleLevels, or the device cannot make it.
[[nodiscard]] GpuTexture* Gpu_CreateTexture(const GpuTextureDesc& desc);
// Destroys the texture, unbinding it from every stage and from the bound targets; null does nothing.
void Gpu_DestroyTexture(GpuTexture* texture);

// Copies a multisampled render target's samples, averaged, into its texture; nothing for other textures.
// Drawing since the last resolve reaches the texture only through this.
void Gpu_ResolveTexture(GpuTexture* texture);
// Copies a width x height rectangle of a render target's texture from (sx, sy) onto the bound colour
// target at (dx, dy), texel for pixel with the top row onto the top row, as a draw of it through a plain
// shader with no blending would. Nothing else of the drawing state takes part (no masks, viewport or
// scissor) and no depth is written. False, with nothing copied, when the source is no render target, the
// rectangle leaves either side, more than one colour target is bound, the bound target is the source or the
// device cannot copy between the two (a multisampled window frame, say). Drawing into a multisampled source
// reaches the copy only once resolved.
bool Gpu_CopyToTarget(GpuTexture* source, int sx, int sy, int width, int height, int dx, int dy);

// Writes a rectangle of a level from texels packed row after row (width x bytes per texel each), the top
// row first. False, with nothing written, when the rectangle is empty or leaves the level.
bool Gpu_UpdateTexture(GpuTexture* texture, int level, int x, int y, int width, int height,
                       const void* texels);
// Reads a rectangle of level 0 into texels packed the same way, after all drawing submitted so far has
// finished. False when the rectangle is empty or leaves the texture.
[[nodiscard]] bool Gpu_ReadTexture(GpuTexture* texture, int x, int y, int width, int height, void* texels);

// Texture stages 0 .. kGpuTextureStages - 1, which the shaders' samplers name (Gpu_SetShaderUniform).
constexpr int kGpuTextureStages = 8;
// Binds the texture (null: none) to a stage; stages out of range are ignored.
void Gpu_SetTexture(int stage, GpuTexture* texture);
