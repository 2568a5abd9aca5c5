// Fixed-function state: blending, depth and stencil, rasteriser and samplers. Each is a plain description
// applied whole by its setter and kept until set again. The numbered enumerations use the device's own
// numbers, which the engine's render states also use. A default-constructed description is what Gpu_Init
// sets: no blending, no depth or stencil test, no culling, no scissor; samplers linear and clamped.
#pragma once

#include <cfloat>
#include <cstdint>

enum class GpuBlend {
    Zero = 1,
    One = 2,
    SrcColour = 3,
    InvSrcColour = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColour = 9,
    InvDestColour = 10,
    SrcAlphaSat = 11,
    BlendFactor = 14, // the blend factor is (0, 0, 0, 0)
    InvBlendFactor = 15,
};

// result = source x src + destination x dst, per colour channel, and with srcAlpha, dstAlpha for alpha.
struct GpuBlendState {
    bool enable = false;
    GpuBlend src = GpuBlend::One, dst = GpuBlend::Zero;
    GpuBlend srcAlpha = GpuBlend::One, dstAlpha = GpuBlend::Zero;
    std::uint8_t writeMask = 15; // channels written: bit 0 red, 1 green, 2 blue, 3 alpha
};
void Gpu_SetBlendState(const GpuBlendState& state);

enum class GpuCompare { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class GpuStencilOp {
    Keep = 1,
    Zero,
    Replace,        // the reference value
    IncrementClamp, // up to 255
    DecrementClamp, // down to 0
    Invert,
    Increment, // wrapping
    Decrement, // wrapping
};

// Stencil compares (reference & readMask) with (stored & readMask); front and back faces alike.
struct GpuDepthStencilState {
    bool depthTest = false; // off: every fragment passes and no depth is written
    bool depthWrite = false;
    GpuCompare depthFunc = GpuCompare::Less;
    bool stencil = false;
    std::uint8_t stencilReadMask = 0xff, stencilWriteMask = 0xff;
    GpuCompare stencilFunc = GpuCompare::Always;
    GpuStencilOp stencilFail = GpuStencilOp::Keep, depthFail = GpuStencilOp::Keep, pass = GpuStencilOp::Keep;
};
void Gpu_SetDepthStencilState(const GpuDepthStencilState& state, std::uint8_t stencilReference);

// Which triangles are dropped, by their winding as seen on the target with row 0 at the top.
enum class GpuCull { None, Clockwise, CounterClockwise };

struct GpuRasterState {
    GpuCull cull = GpuCull::None;
    bool wireframe = false;
    bool scissor = false; // clip drawing to the scissor rectangle
};
void Gpu_SetRasterState(const GpuRasterState& state);

enum class GpuFilter { Point, Linear };
enum class GpuAddress { Wrap, Clamp };

struct GpuSamplerState {
    GpuFilter min = GpuFilter::Linear, mag = GpuFilter::Linear, mip = GpuFilter::Linear;
    bool anisotropic = false; // linear everywhere, up to maxAnisotropy samples (where the device offers it)
    int maxAnisotropy = 1;
    GpuAddress u = GpuAddress::Clamp, v = GpuAddress::Clamp;
    float minLod = 0.0f, maxLod = FLT_MAX, mipBias = 0.0f;
};
// How the texture of a stage is sampled; stages out of range are ignored. The levels of detail take any
// float: a NaN limit leaves that end open, and the bias is held to [-16, 15.99] (NaN 0).
void Gpu_SetSampler(int stage, const GpuSamplerState& state);
