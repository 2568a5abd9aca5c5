// The state descriptions turned into GL state; samplers are the device's per-stage GL sampler objects.
#include "platform/gpu/gpu_device.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Factors are translated one by one because GL's constants differ from the engine's numbers.
GLenum GlBlend(GpuBlend blend) {
    switch (blend) {
    case GpuBlend::Zero:
        return GL_ZERO;
    case GpuBlend::One:
        return GL_ONE;
    case GpuBlend::SrcColour:
        return GL_SRC_COLOR;
    case GpuBlend::InvSrcColour:
        return GL_ONE_MINUS_SRC_COLOR;
    case GpuBlend::SrcAlpha:
        return GL_SRC_ALPHA;
    case GpuBlend::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case GpuBlend::DestAlpha:
        return GL_DST_ALPHA;
    case GpuBlend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case GpuBlend::DestColour:
        return GL_DST_COLOR;
    case GpuBlend::InvDestColour:
        return GL_ONE_MINUS_DST_COLOR;
    case GpuBlend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    case GpuBlend::BlendFactor:
        return GL_CONSTANT_COLOR; // GL's constant colour stays (0, 0, 0, 0)
    // With GL's constant colour at zero this factor works out as one, and BlendFactor as zero.
    case GpuBlend::InvBlendFactor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    // Reached only by a number cast to the enumeration without a name in it, such as 12 or 13.
    return GL_ZERO;
}

GLenum GlCompare(GpuCompare compare) {
    switch (compare) {
    case GpuCompare::Never:
        return GL_NEVER;
    case GpuCompare::Less:
        return GL_LESS;
    case GpuCompare::Equal:
        return GL_EQUAL;
    case GpuCompare::LessEqual:
        return GL_LEQUAL;
    case GpuCompare::Greater:
        return GL_GREATER;
    case GpuCompare::NotEqual:
        return GL_NOTEQUAL;
    case GpuCompare::GreaterEqual:
        return GL_GEQUAL;
    case GpuCompare::Always:
        return GL_ALWAYS;
    }
    // A value outside the enumeration lets everything pass.
    return GL_ALWAYS;
}

GLenum GlStencilOp(GpuStencilOp op) {
    switch (op) {
    case GpuStencilOp::Keep:
        return GL_KEEP;
    case GpuStencilOp::Zero:
        return GL_ZERO;
    case GpuStencilOp::Replace:
        return GL_REPLACE;
    // GL's plain INCR and DECR stop at the ends of the range, while the _WRAP forms further down
    // run over: in an 8-bit buffer 255 goes to 0 and 0 to 255.
    case GpuStencilOp::IncrementClamp:
        return GL_INCR;
    case GpuStencilOp::DecrementClamp:
        return GL_DECR;
    case GpuStencilOp::Invert:
        return GL_INVERT;
    case GpuStencilOp::Increment:
        return GL_INCR_WRAP;
    case GpuStencilOp::Decrement:
        return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

void Enable(const GlFunctions& gl, GLenum capability, bool on) {
    if (on)
        gl.Enable(capability);
    else
        gl.Disable(capability);
}

} // namespace

// The description is kept in the device because Gpu_ResolveTexture and Gpu_CopyToTarget change the
// colour mask behind it and then call this with d.blend. The GL calls must therefore be made even
// when the state equals the stored one.
void Gpu_SetBlendState(const GpuBlendState& state) {
    GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    d.blend = state;
    Enable(gl, GL_BLEND, state.enable);
    gl.BlendFuncSeparate(GlBlend(state.src), GlBlend(state.dst), GlBlend(state.srcAlpha),
                         GlBlend(state.dstAlpha));
    // The mask holds with blending off too. A value of 7 writes red, green and blue and leaves
    // alpha as it was.
    gl.ColorMask(state.writeMask & 1 ? GL_TRUE : GL_FALSE, state.writeMask & 2 ? GL_TRUE : GL_FALSE,
                 state.writeMask & 4 ? GL_TRUE : GL_FALSE, state.writeMask & 8 ? GL_TRUE : GL_FALSE);
}

// The reference value goes straight to GL and is not part of the stored description, so
// d.depthStencil alone is not enough to apply this state again.
void Gpu_SetDepthStencilState(const GpuDepthStencilState& state, std::uint8_t stencilReference) {
    GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    d.depthStencil = state;
    Enable(gl, GL_DEPTH_TEST, state.depthTest);
    // GL writes no depth while the depth test is off, whatever this mask says.
    gl.DepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
    gl.DepthFunc(GlCompare(state.depthFunc));
    Enable(gl, GL_STENCIL_TEST, state.stencil);
    gl.StencilFunc(GlCompare(state.stencilFunc), stencilReference, state.stencilReadMask);
    gl.StencilMask(state.stencilWriteMask);
    // GL's order is stencil test failed, depth test failed, both passed.
    gl.StencilOp(GlStencilOp(state.stencilFail), GlStencilOp(state.depthFail), GlStencilOp(state.pass));
}

// Like the blend state, this is applied again from d.raster after a resolve or copy has switched
// the scissor test off, so it must not skip a state that looks unchanged.
void Gpu_SetRasterState(const GpuRasterState& state) {
    GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    d.raster = state;
    // The front face is the clockwise one (set with the target), so culling clockwise culls the front.
    Enable(gl, GL_CULL_FACE, state.cull != GpuCull::None);
    // For None this selects the back face, which has no effect while culling is disabled.
    gl.CullFace(state.cull == GpuCull::Clockwise ? GL_FRONT : GL_BACK);
    gl.PolygonMode(GL_FRONT_AND_BACK, state.wireframe ? GL_LINE : GL_FILL);
    Enable(gl, GL_SCISSOR_TEST, state.scissor);
}

void Gpu_SetSampler(int stage, const GpuSamplerState& state) {
    const GpuDevice& d = Gpu_Device();
    const GlFunctions& gl = d.gl;
    if (stage < 0 || stage >= kGpuTextureStages) return;
    // The sampler object belongs to the stage, and its parameters take the place of the texture's
    // own. Changing the texture on a stage keeps the filtering set here.
    const GLuint sampler = d.samplers[stage];
    const bool anisotropic = state.anisotropic && d.anisotropy;
    // These test the request and not the device's support, so an anisotropic sampler falls back to
    // fully linear filtering where anisotropy is not offered.
    const bool linearMin = state.anisotropic || state.min == GpuFilter::Linear;
    const bool linearMip = state.anisotropic || state.mip == GpuFilter::Linear;
    const bool linearMag = state.anisotropic || state.mag == GpuFilter::Linear;
    // The first word of GL's name is the filter within a level, the last the one between levels:
    // linear min with point mip gives GL_LINEAR_MIPMAP_NEAREST.
    const GLenum minFilter = linearMin ? (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                       : (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    if (d.anisotropy) {
        // A sampler that is not anisotropic sends 1, which clears what an earlier call left on the
        // stage. The count is held between 1 and the device's limit: 16 on a device that allows 8
        // becomes 8, and 0 becomes 1.
        const float samples = anisotropic ? static_cast<float>(state.maxAnisotropy) : 1.0f;
        gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                             samples < 1.0f ? 1.0f : (samples > d.maxAnisotropy ? d.maxAnisotropy : samples));
    }
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                         state.u == GpuAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                         state.v == GpuAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    // Script numbers: GL leaves a NaN level of detail undefined. NaN limits are the open ends, and the
    // bias is held to the range the Direct3D sampler takes, [-16, 15.99], NaN 0.
    gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, std::isnan(state.minLod) ? -FLT_MAX : state.minLod);
    gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, std::isnan(state.maxLod) ? FLT_MAX : state.maxLod);
    // NaN is tested first because std::clamp would hand it through, as its comparisons with NaN
    // are false. A bias of 20 becomes 15.99.
    gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS,
                         std::isnan(state.mipBias) ? 0.0f : std::clamp(state.mipBias, -16.0f, 15.99f));
}
