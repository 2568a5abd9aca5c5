// The device layer's copy of the render and sampler states (DeviceStateBlock) and what is made from it
// before each draw (DeviceStateObjects): the gpu layer's blend, depth-stencil, rasteriser and sampler
// states, and for draws with the built-in shaders the four built-in constant buffers (matrices, vertex
// material with fog and lighting switches, lights, pixel material with alpha test and fog colour). The
// render-state manager writes states here when it flushes; StateManagerM_ApplyStates turns whatever is
// dirty into device state just before a draw. Values use the render-state manager's numbering (blend
// factors 1 zero .. 11 source alpha saturated, 14 and 15 the blend factor; comparisons 1 never .. 8
// always; stencil ops 1 keep .. 8 decrement). Main thread only.
//
// Uniform-buffer slots: a vertex-stage constant buffer of slot s sits on the gpu layer's slot s, a
// pixel-stage one on slot kPixelBufferSlotBase + s (the gpu layer's slots serve both stages at once).
#pragma once

#include <cstdint>

constexpr int kPixelBufferSlotBase = 16;

struct DeviceStateBlock {
    uint32_t srcBlend = 5, destBlend = 6, srcBlendAlpha = 5, destBlendAlpha = 6;
    uint32_t colourWriteMask = 15;
    uint8_t blendEnable = 1;
    uint8_t zTest = 0;
    uint32_t zFunc = 4;
    uint8_t zWrite = 0;
    uint8_t lighting = 1;
    uint32_t cullMode = 2; // 0 none, 1 clockwise, 2 counter-clockwise
    uint32_t fillMode = 3; // 1 and 2 wireframe, otherwise solid
    // Per stage: 0 mag filter, 1 min filter (1 linear), 2 and 3 address u and v (0 wrap, else clamp),
    // 4 mip filter (1 linear, 2 anisotropic), 5 min LOD, 6 max LOD, 7 mip bias (float bits), 8 max
    // anisotropy.
    uint32_t sampler[8][9];
    uint8_t alphaTest = 0;
    uint32_t alphaRef = 0;
    uint8_t fog = 0;
    uint32_t fogColour = 0xffffffff;
    uint32_t fogStart = 0;        // float bits of 0.0
    uint32_t fogEnd = 0x3f800000; // float bits of 1.0
    uint8_t stencil = 0;
    uint32_t stencilRef = 0, stencilReadMask = 255, stencilWriteMask = 255;
    uint32_t stencilFunc = 8, stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;

    DeviceStateBlock();
};

// Bits of the dirty word.
enum : uint32_t {
    kDirtyMatrices = 0x1,
    kDirtyBlend = 0x2,
    kDirtyDepthStencil = 0x4,
    kDirtyRaster = 0x8,
    kDirtySamplerStage0 = 0x10, // << stage
    kDirtyPixelMaterial = 0x1000,
    kDirtyVertexMaterial = 0x2000,
    kDirtyLighting = 0x4000,
    kDirtyBuiltinBuffers = 0x7001,
};

// Stores a render state in the block (booleans as value != 0) and sets its dirty bits; states the block
// does not keep are ignored. State 1 (z test) also sets z write when the game's format word is 0.
void GR_D3D_SetRenderState(int state, uint32_t value);
// Stores sampler state 0..8 of stage 0..7; the stage's sampler is marked dirty only while a texture is
// bound on that stage.
void GR_D3D_SetSamplerState(int stage, int state, uint32_t value);
// Blending (one, zero) and off, z test on, no culling, solid fill, lighting on; marks everything but the
// matrices and lights dirty.
void GR_D3D_ResetRenderStateBlock();
// One saved copy of the block (not a stack).
void GR_D3D_SaveRenderStateBlock();
void GR_D3D_RestoreRenderStateBlock();

const DeviceStateBlock& GR_D3D_GetRenderStateBlock();
// The lighting flag by which the draw picks the lit shader pair.
bool GR_D3D_LightingEnabled();

// Builds and sets whatever is dirty; for a draw with the built-in shaders (builtin) also fills, uploads
// and binds the built-in constant buffers. After a built-in draw nothing stays dirty; after a user-shader
// draw the constant-buffer bits stay for the next built-in draw.
void StateManagerM_ApplyStates(bool builtin);
// Releases the built-in constant buffers (device reset and shut-down); the next draw makes them again.
void StateManagerM_ReleaseAll();
void StateManagerM_MarkDirty(uint32_t bits);
uint32_t StateManagerM_DirtyWord();

// The lights the lighting buffer is filled from. Kind 0 directional (posdir is the direction), 1 point
// (posdir is the position); disabled lights draw as off.
struct DeviceLight {
    bool enabled;
    int kind;
    float posdir[3];
    float range;
    float colour[4];
};
struct DeviceLighting {
    float ambient[4];
    DeviceLight lights[8];
};
// The light table installs the function that fills the lighting; without one the ambient colour is zero
// and every light is off.
void StateManagerM_SetLightSource(void (*source)(DeviceLighting* lighting));

// How often each kind of device state was built since the counts were last reset: state descriptions
// applied, and built-in constant buffers uploaded. A game that never resets them counts every draw's
// builds for as long as it runs.
struct DeviceStateBuilds {
    int64_t blend = 0, depthStencil = 0, raster = 0, sampler = 0;
    int64_t matrices = 0, vertexMaterial = 0, lighting = 0, pixelMaterial = 0;
};
const DeviceStateBuilds& StateManagerM_GetBuilds();
// Every count to start (0 unless a test starts them elsewhere).
void StateManagerM_ResetBuilds(int64_t start = 0);
