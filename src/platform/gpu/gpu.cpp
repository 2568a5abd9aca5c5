// The device over SDL's GL context: start-up, the frame, targets, viewport and scissor, clears and draws.
#include "platform/gpu/gpu_clip_fallback.h"
#include "platform/gpu/gpu_device.h"
#include "platform/system/system_heap.h"
#include "platform/window/window_sdl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

GpuDevice g_device;
bool g_clipControlAllowed = true;

bool HasExtension(const GlFunctions& gl, const char* name) {
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* extension = gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (extension != nullptr && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0)
            return true;
    }
    return false;
}

int WindowFrameHeight() {
    int width = 0, height = 0;
    Gpu_WindowFrameSize(&width, &height);
    return height;
}

// Binds the target set to GL with the origin, front face and rectangles that belong to it.
void ApplyTargets() {
    GpuDevice& d = g_device;
    const GlFunctions& gl = d.gl;
    const int colours = Gpu_ColourTargetCount(d);
    d.renderTarget = d.depthTarget != nullptr || colours > 0;
    if (!d.renderTarget) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    } else {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFramebuffer);
        GLenum buffers[4];
        for (int i = 0; i < 4; ++i) {
            GpuTexture* colour = d.colourTargets[i];
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            // Each call replaces whatever the attachment held: a texture, or the multisampled buffer
            // that a multisampled target draws into.
            if (colour != nullptr && colour->multisampled != 0)
                gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER,
                                           colour->multisampled);
            else
                gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D,
                                        colour ? colour->id : 0, 0);
            buffers[i] = colour != nullptr ? attachment : GL_NONE;
        }
        gl.DrawBuffers(4, buffers);
        // With colour targets the depth-stencil buffer joins the framebuffer only at the first draw that
        // tests depth or stencil (AttachDepthBeforeDraw): untested, GL neither reads nor writes it, and a
        // software rasteriser draws faster into colour alone.
        d.depthAttached = d.depthTarget != nullptr && colours == 0;
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   d.depthAttached ? d.depthTarget->depthStencil : 0);
    }
    if (d.clipControl) gl.ClipControl(d.renderTarget ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // The front face is the one that runs clockwise as seen with row 0 at the top. GL judges winding with
    // its window y taken as pointing up: so it is on the window frame, and with the upper-left origin GL
    // turns the judgement around itself; a render target flipped by the shader wrapper has y pointing
    // down, where clockwise on the target is counter-clockwise to GL.
    gl.FrontFace(d.renderTarget && !d.clipControl ? GL_CCW : GL_CW);
    Gpu_ApplyViewportScissor();
    Gpu_UpdateShaderFlip();
}

GLenum GlTopology(GpuTopology topology) {
    switch (topology) {
    case GpuTopology::PointList:
        return GL_POINTS;
    case GpuTopology::LineList:
        return GL_LINES;
    case GpuTopology::LineStrip:
        return GL_LINE_STRIP;
    case GpuTopology::TriangleList:
        return GL_TRIANGLES;
    case GpuTopology::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    }
    return GL_POINTS;
}

void ApplyVertexInputs() {
    GpuDevice& d = g_device;
    const GlFunctions& gl = d.gl;
    if (!d.vertexInputsDirty) return;
    std::uint32_t enabled = 0;
    if (d.vertexBuffer != nullptr) {
        gl.BindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer->id);
        for (int i = 0; i < d.layout.count; ++i) {
            const GpuVertexElement& element = d.layout.elements[i];
            if (element.location < 0 || element.location >= d.vertexAttributes) continue;
            const GLuint location = static_cast<GLuint>(element.location);
            const void* offset =
                reinterpret_cast<const void*>(d.vertexOffset + static_cast<size_t>(element.offset));
            switch (element.format) {
            case GpuVertexFormat::Float1:
            case GpuVertexFormat::Float2:
            case GpuVertexFormat::Float3:
            case GpuVertexFormat::Float4:
                gl.VertexAttribPointer(location, static_cast<int>(element.format) + 1, GL_FLOAT, GL_FALSE,
                                       d.layout.stride, offset);
                break;
            case GpuVertexFormat::UByte4Norm:
                gl.VertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, d.layout.stride, offset);
                break;
            case GpuVertexFormat::UByte4:
                gl.VertexAttribIPointer(location, 4, GL_UNSIGNED_BYTE, d.layout.stride, offset);
                break;
            }
            enabled |= 1u << location;
        }
    }
    for (int location = 0; location < d.vertexAttributes; ++location) {
        const std::uint32_t bit = 1u << location;
        if ((enabled & bit) && !(d.enabledAttributes & bit))
            gl.EnableVertexAttribArray(static_cast<GLuint>(location));
        if (!(enabled & bit) && (d.enabledAttributes & bit))
            gl.DisableVertexAttribArray(static_cast<GLuint>(location));
    }
    d.enabledAttributes = enabled;
    d.vertexInputsDirty = false;
}

} // namespace

GpuDevice& Gpu_Device() {
    return g_device;
}

void Gpu_AllowClipControl(bool allow) {
    g_clipControlAllowed = allow;
}

bool Gpu_ClipControlAllowed() {
    return g_clipControlAllowed;
}

bool Gpu_Init(PlatformWindow* window, std::string* error) {
    if (SDL_GL_GetCurrentContext() != window->glContext) {
        *error = "the window's OpenGL context is not current on this thread";
        return false;
    }
    GlFunctions loaded;
#define HC_GL_LOAD(name)                                                                                     \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(SDL_GL_GetProcAddress("gl" #name));                \
    if (loaded.name == nullptr) {                                                                            \
        *error = "OpenGL entry point gl" #name " is missing";                                                \
        return false;                                                                                        \
    }
    HC_GL_FUNCTIONS(HC_GL_LOAD)
#undef HC_GL_LOAD

    GLint major = 0, minor = 0;
    loaded.GetIntegerv(GL_MAJOR_VERSION, &major);
    loaded.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
        const GLubyte* version = loaded.GetString(GL_VERSION);
        *error =
            "OpenGL 3.3 is needed, the context gives " +
            std::string(version != nullptr ? reinterpret_cast<const char*>(version) : "an unknown version");
        return false;
    }

    SystemHeap_KeepFreedMemoryMapped();
    g_device = GpuDevice{};
    GpuDevice& d = g_device;
    d.gl = loaded;
    d.window = window;
    const GlFunctions& gl = d.gl;
    if (g_clipControlAllowed &&
        (major > 4 || (major == 4 && minor >= 5) || HasExtension(gl, "GL_ARB_clip_control"))) {
        d.gl.ClipControl =
            reinterpret_cast<decltype(d.gl.ClipControl)>(SDL_GL_GetProcAddress("glClipControl"));
        d.clipControl = d.gl.ClipControl != nullptr;
    }
    d.anisotropy = (major > 4 || (major == 4 && minor >= 6)) ||
                   HasExtension(gl, "GL_ARB_texture_filter_anisotropic") ||
                   HasExtension(gl, "GL_EXT_texture_filter_anisotropic");
    if (d.anisotropy) {
        GLint largest = 1;
        gl.GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &largest);
        d.maxAnisotropy = static_cast<float>(largest);
    }
    GLint uniformSlots = 0;
    gl.GetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &uniformSlots);
    d.uniformBuffers.assign(static_cast<size_t>(uniformSlots), nullptr);
    GLint vertexAttributes = 16;
    gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &vertexAttributes);
    d.vertexAttributes = vertexAttributes < 32 ? vertexAttributes : 32;

    gl.GenVertexArrays(1, &d.vertexArray);
    gl.BindVertexArray(d.vertexArray);
    gl.GenFramebuffers(1, &d.drawFramebuffer);
    gl.GenFramebuffers(1, &d.readFramebuffer);
    gl.GenFramebuffers(1, &d.resolveFramebuffer);
    gl.GetIntegerv(GL_MAX_SAMPLES, &d.maxSamples);
    gl.GenSamplers(kGpuTextureStages, d.samplers.data());
    for (int stage = 0; stage < kGpuTextureStages; ++stage) {
        gl.BindSampler(static_cast<GLuint>(stage), d.samplers[stage]);
        Gpu_SetSampler(stage, GpuSamplerState{});
    }
    gl.ActiveTexture(GL_TEXTURE0 + kGpuScratchStage);
    gl.Disable(GL_DITHER);
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Gpu_SetBlendState(GpuBlendState{});
    Gpu_SetDepthStencilState(GpuDepthStencilState{}, 0);
    Gpu_SetRasterState(GpuRasterState{});

    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window->sdlWindow, &width, &height);
    d.viewport[2] = d.scissor[2] = width;
    d.viewport[3] = d.scissor[3] = height;
    ApplyTargets();
    return true;
}

void Gpu_Shutdown() {
    GpuDevice& d = g_device;
    const GlFunctions& gl = d.gl;
    if (gl.DeleteVertexArrays != nullptr) {
        gl.DeleteSamplers(kGpuTextureStages, d.samplers.data());
        gl.DeleteFramebuffers(1, &d.drawFramebuffer);
        gl.DeleteFramebuffers(1, &d.readFramebuffer);
        gl.DeleteFramebuffers(1, &d.resolveFramebuffer);
        gl.DeleteVertexArrays(1, &d.vertexArray);
    }
    d = GpuDevice{};
}

GpuAdapterStrings Gpu_AdapterStrings() {
    const GlFunctions& gl = g_device.gl;
    auto text = [&](GLenum name) {
        const GLubyte* value = gl.GetString(name);
        return std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "");
    };
    return {text(GL_RENDERER), text(GL_VENDOR), text(GL_VERSION)};
}

void* Gpu_ContextHandle() {
    return g_device.window != nullptr ? g_device.window->glContext : nullptr;
}

bool Gpu_SetSwapInterval(int interval) {
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void Gpu_Clear(float red, float green, float blue, float alpha) {
    const GpuDevice& d = g_device;
    const GlFunctions& gl = d.gl;
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(red, green, blue, alpha);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    Gpu_SetBlendState(d.blend);
    Gpu_SetRasterState(d.raster);
}

// Depth-stencil clears are recorded against the buffer they clear and reach GL only before the first draw
// that tests depth or stencil there (with the depth test off GL neither reads nor writes depth). Nothing
// else reads or copies a depth-stencil buffer, so a frame that never draws with them never pays for
// filling them, which a software rasteriser does pixel by pixel.
namespace {

GpuPendingClear* BoundDepthStencilClear() {
    GpuDevice& d = g_device;
    if (!d.renderTarget) return &d.windowDepthClear;
    return d.depthTarget != nullptr ? &d.depthTarget->depthClear : nullptr;
}

void IssueDepthStencilClear(GpuPendingClear* clear) {
    GpuDevice& d = g_device;
    const GlFunctions& gl = d.gl;
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xff);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearDepth(clear->depth);
    gl.ClearStencil(clear->stencil);
    gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.DepthMask(d.depthStencil.depthWrite ? GL_TRUE : GL_FALSE);
    gl.StencilMask(d.depthStencil.stencilWriteMask);
    Gpu_SetRasterState(d.raster);
    clear->pending = false;
    ++d.depthStencilClearsIssued;
}

// Puts the bound target's depth-stencil buffer on the framebuffer, for a draw that tests it.
void AttachDepthBeforeDraw() {
    GpuDevice& d = g_device;
    if (!d.renderTarget || d.depthTarget == nullptr || d.depthAttached) return;
    d.gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 d.depthTarget->depthStencil);
    d.depthAttached = true;
}

// Called before every draw: when the draw tests depth or stencil, attaches the bound buffer and issues its
// recorded clear.
void ReadyDepthStencilForDraw() {
    const GpuDevice& d = g_device;
    if (!d.depthStencil.depthTest && !d.depthStencil.stencil) return;
    AttachDepthBeforeDraw();
    GpuPendingClear* clear = BoundDepthStencilClear();
    if (clear != nullptr && clear->pending) IssueDepthStencilClear(clear);
}

// A renderer that draws beside the caller (the software one bins draws on the calling thread and
// rasterises them on threads of its own) starts on draws only once they are flushed, which otherwise waits
// for the present or for a read of the target. Handing a render target's draws over every so many vertices
// lets it rasterise the first part of a frame while the rest is still being made. The window frame's draws
// are left to the present: on the offscreen window, flushing them mid-frame made the frame slower.
constexpr int kFlushVertices = 32768;

void CountDrawn(int vertices) {
    GpuDevice& d = g_device;
    if (!d.renderTarget) return;
    d.verticesSinceFlush += vertices;
    if (d.verticesSinceFlush < kFlushVertices) return;
    d.verticesSinceFlush = 0;
    d.gl.Flush();
}

} // namespace

void Gpu_ClearDepthStencil(float depth, std::uint8_t stencil) {
    if (GpuPendingClear* clear = BoundDepthStencilClear()) *clear = GpuPendingClear{true, depth, stencil};
}

std::uint64_t Gpu_DepthStencilClearsIssued() {
    return g_device.depthStencilClearsIssued;
}

void Gpu_Present(PlatformWindow* window) {
    SDL_GL_SwapWindow(window->sdlWindow);
    g_device.verticesSinceFlush = 0;
}

void Gpu_ReadFrame(PlatformWindow* window, int* width, int* height, std::vector<std::uint8_t>* rgba) {
    const GlFunctions& gl = g_device.gl;
    SDL_GL_GetDrawableSize(window->sdlWindow, width, height);
    const size_t rowBytes = static_cast<size_t>(*width) * 4;
    rgba->assign(rowBytes * static_cast<size_t>(*height), 0);
    if (rgba->empty()) return;

    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadPixels(0, 0, *width, *height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());

    // The window frame's rows run bottom-up in GL.
    std::vector<std::uint8_t> row(rowBytes);
    for (int top = 0, bottom = *height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = rgba->data() + rowBytes * top;
        std::uint8_t* b = rgba->data() + rowBytes * bottom;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

void Gpu_SetRenderTargets(GpuTexture* const* colours, int count, GpuTexture* depth) {
    GpuDevice& d = g_device;
    for (int i = 0; i < 4; ++i)
        d.colourTargets[i] = i < count ? colours[i] : nullptr;
    d.depthTarget = depth != nullptr && depth->depthStencil != 0 ? depth : nullptr;
    ApplyTargets();
}

void Gpu_ForgetTarget(GpuTexture* texture) {
    GpuDevice& d = g_device;
    bool bound = d.depthTarget == texture;
    if (bound) d.depthTarget = nullptr;
    for (GpuTexture*& colour : d.colourTargets)
        if (colour == texture) {
            colour = nullptr;
            bound = true;
        }
    if (bound) ApplyTargets();
}

void Gpu_WindowFrameSize(int* width, int* height) {
    SDL_GL_GetDrawableSize(g_device.window->sdlWindow, width, height);
}

void Gpu_HoldRect(int* rect, int x, int y, int width, int height) {
    const auto edge = [](std::int64_t value) { return std::clamp(value, -kGpuRectEdgeLimit, kGpuRectEdgeLimit); };
    const std::int64_t left = edge(x), top = edge(y);
    const std::int64_t right = edge(std::int64_t{x} + width), bottom = edge(std::int64_t{y} + height);
    if (right <= left || bottom <= top) {
        rect[0] = rect[1] = rect[2] = rect[3] = 0; // covers nothing wherever it was
        return;
    }
    rect[0] = static_cast<int>(left), rect[1] = static_cast<int>(top);
    rect[2] = static_cast<int>(right - left), rect[3] = static_cast<int>(bottom - top);
}

void Gpu_ApplyViewportScissor() {
    const GpuDevice& d = g_device;
    const GlFunctions& gl = d.gl;
    // A render target's GL rows are its rows; the window frame's count up from the bottom.
    const int height = d.renderTarget ? 0 : WindowFrameHeight();
    auto glY = [&](const int* rect) { return d.renderTarget ? rect[1] : height - rect[1] - rect[3]; };
    gl.Viewport(d.viewport[0], glY(d.viewport), d.viewport[2], d.viewport[3]);
    gl.Scissor(d.scissor[0], glY(d.scissor), d.scissor[2], d.scissor[3]);
}

void Gpu_SetViewport(int x, int y, int width, int height) {
    Gpu_HoldRect(g_device.viewport, x, y, width, height);
    Gpu_ApplyViewportScissor();
}

void Gpu_SetScissor(int x, int y, int width, int height) {
    Gpu_HoldRect(g_device.scissor, x, y, width, height);
    Gpu_ApplyViewportScissor();
}

void Gpu_Draw(GpuTopology topology, int vertexCount, int firstVertex) {
    if (g_device.shader == nullptr || vertexCount <= 0) return;
    ReadyDepthStencilForDraw();
    ApplyVertexInputs();
    g_device.gl.DrawArrays(GlTopology(topology), firstVertex, vertexCount);
    CountDrawn(vertexCount);
}

void Gpu_DrawIndexed(GpuTopology topology, int indexCount, int firstIndex, int baseVertex) {
    const GpuDevice& d = g_device;
    if (d.shader == nullptr || d.indexBuffer == nullptr || indexCount <= 0) return;
    ReadyDepthStencilForDraw();
    ApplyVertexInputs();
    const bool wide = d.indexType == GpuIndexType::UInt32;
    const size_t start = d.indexOffset + static_cast<size_t>(firstIndex) * (wide ? 4 : 2);
    d.gl.DrawElementsBaseVertex(GlTopology(topology), indexCount, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(start), baseVertex);
    CountDrawn(indexCount);
}
