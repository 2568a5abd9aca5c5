// Inside the gpu layer only: the loaded GL entry points, the records behind the opaque handles and the
// device state that gpu.cpp and the gpu_*.cpp files share.
//
// How the conventions of gpu.h are kept on GL: the window frame is drawn with GL's lower-left origin (its
// memory rows run bottom-up), render targets with the upper-left origin (row 0 of the texture is the top),
// both with zero-to-one depth. Without glClipControl the vertex shader wrapper flips y for render targets
// and remaps z (gpu_shader.cpp). Viewport and scissor are turned around for the window frame, the front
// face follows the origin, and window read-back reverses the rows.
#pragma once

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_buffer.h"
#include "platform/gpu/gpu_shader.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/gpu_texture.h"

#include <array>
#include <cstddef>
#include <cstdint>

// A depth-stencil clear asked for and not yet issued to GL (gpu.cpp).
struct GpuPendingClear {
    bool pending = false;
    float depth = 1.0f;
    std::uint8_t stencil = 0;
};

struct GpuBuffer {
    GLuint id = 0;
    std::size_t size = 0;
    bool mapped = false;
};

struct GpuTexture {
    GpuTextureDesc desc;
    GLuint id = 0;
    GLuint depthStencil = 0; // renderbuffer of a render target made with one (multisampled with it)
    GLuint multisampled = 0; // the multisampled colour renderbuffer drawn into, for samples above 1
    GpuPendingClear depthClear; // of depthStencil
};

struct GpuShader {
    GLuint program = 0;
    GpuShaderInfo info;
    std::vector<GLint> locations; // per uniform, -1 for block members
    GLint flipLocation = -1;      // the wrapper's y flip, without glClipControl
    float flip = 1.0f;            // its value in the program
};

struct GpuDevice {
    GlFunctions gl;
    PlatformWindow* window = nullptr;
    bool clipControl = false; // glClipControl: zero-to-one depth and the upper-left origin in GL itself
    bool anisotropy = false;
    float maxAnisotropy = 1.0f;
    GLuint vertexArray = 0;
    GLuint drawFramebuffer = 0, readFramebuffer = 0;
    GLuint resolveFramebuffer = 0; // the destination of resolves, free between calls
    int maxSamples = 0;            // GL_MAX_SAMPLES
    std::array<GLuint, kGpuTextureStages> samplers{};

    // Targets; no colour and no depth is the window frame.
    std::array<GpuTexture*, 4> colourTargets{};
    GpuTexture* depthTarget = nullptr;
    bool renderTarget = false; // a render target is bound, not the window frame
    bool depthAttached = false; // the depth target's buffer is on the draw framebuffer (gpu.cpp)
    GpuPendingClear windowDepthClear; // of the window frame's own depth-stencil buffer
    std::uint64_t depthStencilClearsIssued = 0;
    int viewport[4] = {}, scissor[4] = {};

    GpuBlendState blend;
    GpuDepthStencilState depthStencil;
    GpuRasterState raster;

    GpuShader* shader = nullptr;
    GpuBuffer* vertexBuffer = nullptr;
    std::size_t vertexOffset = 0;
    GpuVertexLayout layout;
    bool vertexInputsDirty = true;
    std::uint32_t enabledAttributes = 0;
    int vertexAttributes = 16; // shader input locations the context offers, at most 32
    GpuBuffer* indexBuffer = nullptr;
    GpuIndexType indexType = GpuIndexType::UInt16;
    std::size_t indexOffset = 0;
    std::array<GpuTexture*, kGpuTextureStages> textures{};
    std::vector<GpuBuffer*> uniformBuffers; // by slot
    int verticesSinceFlush = 0; // drawn into render targets since their draws were last flushed (gpu.cpp)
};

GpuDevice& Gpu_Device();

// Empties GL's error flags, so that the next GetError tells about the calls made after this.
inline void Gpu_ClearGlErrors(const GlFunctions& gl) {
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

// The stage used for creating and updating textures, so that no stage binding of the engine changes; it is
// the active texture unit between calls.
constexpr int kGpuScratchStage = kGpuTextureStages;

// The window frame's size in pixels (gpu.cpp).
void Gpu_WindowFrameSize(int* width, int* height);
// How many colour targets are bound.
inline int Gpu_ColourTargetCount(const GpuDevice& d) {
    int count = 0;
    for (const GpuTexture* colour : d.colourTargets)
        count += colour != nullptr;
    return count;
}
// Re-applies the viewport and scissor to GL for the bound target (gpu.cpp).
void Gpu_ApplyViewportScissor();
// Drops a texture that is about to go from the bound targets (gpu.cpp).
void Gpu_ForgetTarget(GpuTexture* texture);
// GL's upload/read-back format and type of a texture format (gpu_texture.cpp).
void Gpu_GlPixelFormat(GpuFormat format, GLenum* internalFormat, GLenum* glFormat, GLenum* type);
// Sets the wrapper's y flip of the current shader for the bound target, without glClipControl
// (gpu_shader.cpp).
void Gpu_UpdateShaderFlip();
// Whether the next Gpu_Init may use glClipControl (gpu_clip_fallback.h).
bool Gpu_ClipControlAllowed();
