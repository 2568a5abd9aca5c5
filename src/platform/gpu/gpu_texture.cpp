// GL textures. GL keeps texel row 0 at t = 0, which gpu.h calls the top, so uploads and read-back pass rows
// in their own order. Creating and updating bind on the scratch stage; stage bindings change only through
// Gpu_SetTexture. Read-back attaches the texture to the device's read framebuffer; a resolve blits a
// target's multisampled buffer from there into the texture on the resolve framebuffer.
#include "platform/gpu/gpu_device.h"

namespace {

int LevelSide(int side, int level) {
    const int reduced = side >> level;
    return reduced > 0 ? reduced : 1;
}

int MostLevels(int width, int height) {
    int levels = 1;
    for (int side = width > height ? width : height; side > 1; side /= 2)
        ++levels;
    return levels;
}

bool RectInside(int x, int y, int width, int height, int levelWidth, int levelHeight) {
    return width > 0 && height > 0 && x >= 0 && y >= 0 && x <= levelWidth - width &&
           y <= levelHeight - height;
}

// Whether GL can draw into the colour attachment (the texture, or its multisampled buffer) with the
// depth-stencil buffer, checked on the read framebuffer, which is free between calls.
bool AttachmentsComplete(const GpuDevice& d, const GpuTexture* texture, bool multisampled) {
    const GlFunctions& gl = d.gl;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
    if (multisampled)
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   texture->multisampled);
    else
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
    gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               texture->depthStencil);
    const bool complete = gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    return complete;
}

// A renderbuffer of the format and size, multisampled for samples above 1; 0 when GL refuses it.
GLuint MakeRenderbuffer(const GlFunctions& gl, GLenum internalFormat, int width, int height, int samples) {
    GLuint id = 0;
    gl.GenRenderbuffers(1, &id);
    gl.BindRenderbuffer(GL_RENDERBUFFER, id);
    if (samples > 1)
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return id;
}

bool IsMultisampleCount(int samples) {
    return samples > 1 && (samples & (samples - 1)) == 0 && (Gpu_MultisampleLevels() & samples) != 0;
}

} // namespace

int Gpu_MultisampleLevels() {
    int levels = 0;
    for (int count = 2; count <= 16; count *= 2)
        if (count <= Gpu_Device().maxSamples) levels |= count;
    return levels;
}

int Gpu_BytesPerTexel(GpuFormat format) {
    switch (format) {
    case GpuFormat::RGBA8:
        return 4;
    case GpuFormat::R16F:
        return 2;
    case GpuFormat::R32F:
        return 4;
    case GpuFormat::B4G4R4A4:
        return 2;
    case GpuFormat::R8:
        return 1;
    case GpuFormat::RG8:
        return 2;
    case GpuFormat::RGBA16F:
        return 8;
    case GpuFormat::RGBA32F:
        return 16;
    }
    return 4;
}

void Gpu_GlPixelFormat(GpuFormat format, GLenum* internalFormat, GLenum* glFormat, GLenum* type) {
    switch (format) {
    case GpuFormat::RGBA8:
        *internalFormat = GL_RGBA8, *glFormat = GL_RGBA, *type = GL_UNSIGNED_BYTE;
        return;
    case GpuFormat::R16F:
        *internalFormat = GL_R16F, *glFormat = GL_RED, *type = GL_HALF_FLOAT;
        return;
    case GpuFormat::R32F:
        *internalFormat = GL_R32F, *glFormat = GL_RED, *type = GL_FLOAT;
        return;
    case GpuFormat::B4G4R4A4:
        *internalFormat = GL_RGBA4, *glFormat = GL_BGRA, *type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        return;
    case GpuFormat::R8:
        *internalFormat = GL_R8, *glFormat = GL_RED, *type = GL_UNSIGNED_BYTE;
        return;
    case GpuFormat::RG8:
        *internalFormat = GL_RG8, *glFormat = GL_RG, *type = GL_UNSIGNED_BYTE;
        return;
    case GpuFormat::RGBA16F:
        *internalFormat = GL_RGBA16F, *glFormat = GL_RGBA, *type = GL_HALF_FLOAT;
        return;
    case GpuFormat::RGBA32F:
        *internalFormat = GL_RGBA32F, *glFormat = GL_RGBA, *type = GL_FLOAT;
        return;
    }
}

int Gpu_MaxTextureSize() {
    GLint size = 0;
    Gpu_Device().gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

GpuTexture* Gpu_CreateTexture(const GpuTextureDesc& desc) {
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    const int largest = Gpu_MaxTextureSize();
    if (desc.width < 1 || desc.height < 1 || desc.width > largest || desc.height > largest ||
        desc.levels < 1 || desc.levels > MostLevels(desc.width, desc.height) ||
        (desc.renderTarget && desc.levels != 1) || (desc.depthStencil && !desc.renderTarget) ||
        (desc.samples > 1 && (!desc.renderTarget || !IsMultisampleCount(desc.samples))))
        return nullptr;
    const bool multisampled = desc.samples > 1;

    auto* texture = new GpuTexture;
    texture->desc = desc;
    GLenum internalFormat = 0, format = 0, type = 0;
    Gpu_GlPixelFormat(desc.format, &internalFormat, &format, &type);
    Gpu_ClearGlErrors(gl);
    // A single-sampled target of four 8-bit channels is stored in the window frame's channel order where the
    // driver picks the storage from the data's order (unsized RGBA with BGRA data): Mesa's software
    // rasteriser copies such a target to the window on its fast path.
    if (desc.format == GpuFormat::RGBA8 && desc.renderTarget && !multisampled)
        internalFormat = GL_RGBA, format = GL_BGRA;
    gl.GenTextures(1, &texture->id);
    gl.BindTexture(GL_TEXTURE_2D, texture->id);
    for (int level = 0; level < desc.levels; ++level)
        gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internalFormat), LevelSide(desc.width, level),
                      LevelSide(desc.height, level), 0, format, type, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.levels - 1);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    bool made = gl.GetError() == GL_NO_ERROR;

    if (made && multisampled) {
        texture->multisampled = MakeRenderbuffer(gl, internalFormat, desc.width, desc.height, desc.samples);
        made = gl.GetError() == GL_NO_ERROR;
    }
    if (made && desc.depthStencil) {
        texture->depthStencil =
            MakeRenderbuffer(gl, GL_DEPTH24_STENCIL8, desc.width, desc.height, desc.samples);
        made = gl.GetError() == GL_NO_ERROR;
    }
    // A multisampled target is drawn through its buffers and resolved into the texture alone.
    if (made && desc.renderTarget) made = AttachmentsComplete(d, texture, multisampled);
    if (made && multisampled) {
        const GLuint depthStencil = texture->depthStencil;
        texture->depthStencil = 0;
        made = AttachmentsComplete(d, texture, false);
        texture->depthStencil = depthStencil;
    }
    if (!made) {
        Gpu_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

void Gpu_DestroyTexture(GpuTexture* texture) {
    if (texture == nullptr) return;
    GpuDevice& d = Gpu_Device();
    for (int stage = 0; stage < kGpuTextureStages; ++stage)
        if (d.textures[stage] == texture) Gpu_SetTexture(stage, nullptr);
    Gpu_ForgetTarget(texture);
    if (texture->depthStencil != 0) d.gl.DeleteRenderbuffers(1, &texture->depthStencil);
    if (texture->multisampled != 0) d.gl.DeleteRenderbuffers(1, &texture->multisampled);
    d.gl.DeleteTextures(1, &texture->id);
    delete texture;
}

void Gpu_ResolveTexture(GpuTexture* texture) {
    if (texture == nullptr || texture->multisampled == 0) return;
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    const int width = texture->desc.width, height = texture->desc.height;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
    gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               texture->multisampled);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, d.resolveFramebuffer);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
    // Blits are clipped by the scissor and, on some drivers, masked like drawing.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, d.renderTarget ? d.drawFramebuffer : 0);
    Gpu_SetBlendState(d.blend);
    Gpu_SetRasterState(d.raster);
}

bool Gpu_CopyToTarget(GpuTexture* source, int sx, int sy, int width, int height, int dx, int dy) {
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    if (source == nullptr || !source->desc.renderTarget ||
        !RectInside(sx, sy, width, height, source->desc.width, source->desc.height))
        return false;
    int targetWidth = 0, targetHeight = 0;
    if (d.renderTarget) {
        const GpuTexture* target = d.colourTargets[0];
        if (Gpu_ColourTargetCount(d) != 1 || target == nullptr || target == source) return false;
        targetWidth = target->desc.width, targetHeight = target->desc.height;
    } else {
        Gpu_WindowFrameSize(&targetWidth, &targetHeight);
    }
    if (!RectInside(dx, dy, width, height, targetWidth, targetHeight)) return false;
    // A render target's GL rows are its rows; the window frame's count up from the bottom, so the copy
    // onto it runs its rows the other way.
    const int top = d.renderTarget ? dy : targetHeight - dy;
    const int bottom = d.renderTarget ? dy + height : targetHeight - dy - height;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->id, 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Gpu_ClearGlErrors(gl);
    gl.BlitFramebuffer(sx, sy, sx + width, sy + height, dx, top, dx + width, bottom, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    const bool copied = gl.GetError() == GL_NO_ERROR;
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    Gpu_SetBlendState(d.blend);
    Gpu_SetRasterState(d.raster);
    return copied;
}

bool Gpu_UpdateTexture(GpuTexture* texture, int level, int x, int y, int width, int height,
                       const void* texels) {
    const GlFunctions& gl = Gpu_Device().gl;
    const GpuTextureDesc& desc = texture->desc;
    if (level < 0 || level >= desc.levels ||
        !RectInside(x, y, width, height, LevelSide(desc.width, level), LevelSide(desc.height, level)))
        return false;
    GLenum internalFormat = 0, format = 0, type = 0;
    Gpu_GlPixelFormat(desc.format, &internalFormat, &format, &type);
    gl.BindTexture(GL_TEXTURE_2D, texture->id);
    gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, type, texels);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool Gpu_ReadTexture(GpuTexture* texture, int x, int y, int width, int height, void* texels) {
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    if (!RectInside(x, y, width, height, texture->desc.width, texture->desc.height)) return false;
    GLenum internalFormat = 0, format = 0, type = 0;
    Gpu_GlPixelFormat(texture->desc.format, &internalFormat, &format, &type);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // Mesa's threaded software rasteriser can hand back a render target's pixels while drawing into it
    // is still queued, once a later draw has sampled it: the read would see an older frame. A read-back
    // stalls for the drawing anyway, so wait for all of it first.
    gl.Finish();
    gl.ReadPixels(x, y, width, height, format, type, texels);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return true;
}

void Gpu_SetTexture(int stage, GpuTexture* texture) {
    GpuDevice& d = Gpu_Device();
    if (stage < 0 || stage >= kGpuTextureStages) return;
    d.textures[stage] = texture;
    d.gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    d.gl.BindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->id : 0);
    d.gl.ActiveTexture(GL_TEXTURE0 + kGpuScratchStage);
}
