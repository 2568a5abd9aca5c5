// GL textures. GL keeps texel row 0 at t = 0, which gpu.h calls the top, so uploads and read-back pass rows
// in their own order. Creating and updating bind on the scratch stage; stage bindings change only through
// Gpu_SetTexture. Read-back attaches the texture to the device's read framebuffer.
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

} // namespace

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
        (desc.renderTarget && desc.levels != 1) || (desc.depthStencil && !desc.renderTarget))
        return nullptr;

    auto* texture = new GpuTexture;
    texture->desc = desc;
    GLenum internalFormat = 0, format = 0, type = 0;
    Gpu_GlPixelFormat(desc.format, &internalFormat, &format, &type);
    Gpu_ClearGlErrors(gl);
    gl.GenTextures(1, &texture->id);
    gl.BindTexture(GL_TEXTURE_2D, texture->id);
    for (int level = 0; level < desc.levels; ++level)
        gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internalFormat), LevelSide(desc.width, level),
                      LevelSide(desc.height, level), 0, format, type, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.levels - 1);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    bool made = gl.GetError() == GL_NO_ERROR;

    if (made && desc.depthStencil) {
        gl.GenRenderbuffers(1, &texture->depthStencil);
        gl.BindRenderbuffer(GL_RENDERBUFFER, texture->depthStencil);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, desc.width, desc.height);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        made = gl.GetError() == GL_NO_ERROR;
    }
    if (made && desc.renderTarget) {
        // The read framebuffer is free between calls: check there that GL can draw into the texture.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFramebuffer);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   texture->depthStencil);
        made = gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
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
    d.gl.DeleteTextures(1, &texture->id);
    delete texture;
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
