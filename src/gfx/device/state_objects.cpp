// The dirty word says what changed since the last draw; each dirty part is rebuilt whole, as a state
// object would be (there is no cache of objects by value). The built-in constant buffers mirror the
// std140 blocks of the built-in shaders (builtin_shaders.cpp).
#include "gfx/device/state_objects.h"

#include "gfx/display/device_frame.h"
#include "gfx/matrix_state.h"
#include "gfx/device/texture_stages.h"
#include "platform/gpu/gpu_buffer.h"
#include "platform/gpu/gpu_state.h"
#include "runtime/state/loaded_game.h"

#include <cfloat>
#include <cstring>

namespace {

struct MatricesBuffer {
    float worldmat[16], worldviewmat[16], worldviewprojmat[16];
};
struct VertexMaterialBuffer {
    int32_t lightingenable, fogenable;
    float fogstart, rcpfogrange;
};
// The range fills the fourth float beside the three of posdir, which makes an entry 32 bytes with
// no hidden padding.
struct LightEntry {
    float posdir[3];
    float range;
    float diffusecol[4];
};
// 16 bytes of ambient colour and 16 entries of 32 bytes make 528.
struct LightingBuffer {
    float ambientcol[4];
    LightEntry dirlights[8], pointlights[8];
};
// The pad brings 24 bytes of data up to 32, a whole number of 16-byte rows.
struct PixelMaterialBuffer {
    int32_t fogenable;
    float fogcol[3];
    int32_t alphatestenable;
    float alpharef;
    float pad[2];
};
// Upload copies kBufferSizes bytes out of these structs, so a struct and its entry there must
// change together, or the copy would run past the struct or stop short.
static_assert(sizeof(MatricesBuffer) == 192 && sizeof(VertexMaterialBuffer) == 16 &&
              sizeof(LightingBuffer) == 528 && sizeof(PixelMaterialBuffer) == 32);

enum BufferIndex { kMatrices, kVertexMaterial, kLighting, kPixelMaterial, kBufferCount };
constexpr int kBufferSizes[kBufferCount] = {192, 16, 528, 32};
constexpr int kBufferSlots[kBufferCount] = {0, 1, 2, kPixelBufferSlotBase + 0};

struct DeviceStateObjects {
    // All bits start set, so the first built-in draw builds every part.
    uint32_t dirty = 0xffffffff;
    GpuBuffer* buffers[kBufferCount] = {};
};

DeviceStateBlock g_block;
// Starts with the default states, so a restore before any save brings those back.
DeviceStateBlock g_saved;
DeviceStateObjects g_objects;
bool g_lighting = true; // plain copy of the block's lighting byte
void (*g_lightSource)(DeviceLighting*) = nullptr;
DeviceStateBuilds g_builds;

// Float states travel as uint32_t; memcpy takes the bits over unchanged, where a cast would
// convert the number.
float FloatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cast relies on GpuBlend using the same numbers as the states. Factors outside the accepted
// ones, such as 1, 12 and 13, become Zero.
GpuBlend TranslateBlend(uint32_t factor) {
    if ((factor >= 2 && factor <= 11) || factor == 14 || factor == 15) return static_cast<GpuBlend>(factor);
    return GpuBlend::Zero;
}

// Pairs of factors fold onto one alpha factor, such as 3 and 5 onto SrcAlpha; 2, 11, 14 and 15
// keep their number and the rest become Zero.
GpuBlend TranslateAlphaBlend(uint32_t factor) {
    switch (factor) {
    case 2:
    case 11:
    case 14:
    case 15:
        return static_cast<GpuBlend>(factor);
    case 3:
    case 5:
        return GpuBlend::SrcAlpha;
    case 4:
    case 6:
        return GpuBlend::InvSrcAlpha;
    case 7:
    case 9:
        return GpuBlend::DestAlpha;
    case 8:
    case 10:
        return GpuBlend::InvDestAlpha;
    default:
        return GpuBlend::Zero;
    }
}

// 8 (always) takes the fallback, and so does a number out of range such as 0.
GpuCompare TranslateCompare(uint32_t function) {
    return function >= 1 && function <= 7 ? static_cast<GpuCompare>(function) : GpuCompare::Always;
}

GpuStencilOp TranslateStencilOp(uint32_t op) {
    return op >= 2 && op <= 8 ? static_cast<GpuStencilOp>(op) : GpuStencilOp::Keep;
}

// Makes the buffer on first use, or again after StateManagerM_ReleaseAll, through a reference that
// stores it in g_objects. If creation fails, the error is reported, the copy is skipped and the
// slot is given null; the next upload of this buffer tries again.
void Upload(BufferIndex index, const void* data) {
    GpuBuffer*& buffer = g_objects.buffers[index];
    if (buffer == nullptr) {
        buffer = Gpu_CreateBuffer(kBufferSizes[index], GpuBufferUsage::Static, nullptr);
        if (buffer == nullptr)
            GR_D3D_CheckResult(kDeviceFailed, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    }
    if (buffer != nullptr) Gpu_UpdateBuffer(buffer, 0, kBufferSizes[index], data);
    Gpu_SetUniformBuffer(kBufferSlots[index], buffer);
}

// Reads the matrix block as it stands at the draw. Nothing here notices a changed matrix, so
// whoever changes one must see that kDirtyMatrices is set.
void ApplyMatrices() {
    MatricesBuffer data;
    const Matrix4* block = GR_Matrix_Block();
    Matrix4 worldView, worldViewProjection;
    Matrix_Multiply(&worldView, block[MATRIX_WORLD], block[MATRIX_VIEW]);
    Matrix_Multiply(&worldViewProjection, worldView, block[MATRIX_PROJECTION]);
    std::memcpy(data.worldmat, block[MATRIX_WORLD].m, sizeof data.worldmat);
    std::memcpy(data.worldviewmat, worldView.m, sizeof data.worldviewmat);
    std::memcpy(data.worldviewprojmat, worldViewProjection.m, sizeof data.worldviewprojmat);
    Upload(kMatrices, &data);
    ++g_builds.matrices;
}

void ApplyVertexMaterial() {
    const float start = FloatOf(g_block.fogStart), end = FloatOf(g_block.fogEnd);
    // The reciprocal is worked out once here: fog from 100 to 300 gives 1 / 200 = 0.005. An end at
    // or before the start gives 1.0, which avoids a division by zero or a negative scale.
    const VertexMaterialBuffer data{g_block.lighting, g_block.fog, start,
                                    end - start > 0.0f ? 1.0f / (end - start) : 1.0f};
    Upload(kVertexMaterial, &data);
    ++g_builds.vertexMaterial;
}

void ApplyLighting() {
    // Zeroed first, so that without a light source every light reads as disabled and the ambient
    // colour is zero.
    DeviceLighting lighting{};
    if (g_lightSource != nullptr) g_lightSource(&lighting);
    LightingBuffer data{};
    std::memcpy(data.ambientcol, lighting.ambient, sizeof data.ambientcol);
    // An off light has a zero colour but keeps a nonzero direction and range.
    const LightEntry off{{0.0f, 1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 8; ++i) {
        const DeviceLight& light = lighting.lights[i];
        LightEntry on;
        std::memcpy(on.posdir, light.posdir, sizeof on.posdir);
        on.range = light.range;
        std::memcpy(on.diffusecol, light.colour, sizeof on.diffusecol);
        // A light keeps its index in both arrays and is on in at most one: a point light at index
        // 3 fills pointlights[3] and leaves dirlights[3] off. An enabled light of another kind is
        // off in both.
        data.dirlights[i] = light.enabled && light.kind == 0 ? on : off;
        data.pointlights[i] = light.enabled && light.kind == 1 ? on : off;
    }
    Upload(kLighting, &data);
    ++g_builds.lighting;
}

void ApplyPixelMaterial() {
    const uint32_t colour = g_block.fogColour;
    // The fog colour is unpacked from the lowest byte up: 0x00ff8000 gives 0, 128 / 255 = 0.502
    // and 1. The alpha reference is scaled by 255 likewise, so 128 also becomes 0.502.
    const PixelMaterialBuffer data{
        g_block.fog,
        {(colour & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f, ((colour >> 16) & 0xff) / 255.0f},
        g_block.alphaTest,
        g_block.alphaRef / 255.0f,
        {0.0f, 0.0f}};
    Upload(kPixelMaterial, &data);
    ++g_builds.pixelMaterial;
}

void ApplyBlend() {
    GpuBlendState state;
    state.enable = g_block.blendEnable != 0;
    state.src = TranslateBlend(g_block.srcBlend);
    state.dst = TranslateBlend(g_block.destBlend);
    state.srcAlpha = TranslateAlphaBlend(g_block.srcBlendAlpha);
    state.dstAlpha = TranslateAlphaBlend(g_block.destBlendAlpha);
    // Only the low four bits count, one for each colour channel.
    state.writeMask = static_cast<uint8_t>(g_block.colourWriteMask & 15);
    Gpu_SetBlendState(state);
    ++g_builds.blend;
}

void ApplyDepthStencil() {
    GpuDepthStencilState state;
    state.depthTest = g_block.zTest != 0;
    state.depthWrite = g_block.zWrite != 0;
    state.depthFunc = TranslateCompare(g_block.zFunc);
    state.stencil = g_block.stencil != 0;
    // The masks and the reference are cut to their low byte: 0x1ff acts as 0xff.
    state.stencilReadMask = static_cast<uint8_t>(g_block.stencilReadMask);
    state.stencilWriteMask = static_cast<uint8_t>(g_block.stencilWriteMask);
    state.stencilFunc = TranslateCompare(g_block.stencilFunc);
    state.stencilFail = TranslateStencilOp(g_block.stencilFail);
    state.depthFail = TranslateStencilOp(g_block.stencilDepthFail);
    state.pass = TranslateStencilOp(g_block.stencilPass);
    Gpu_SetDepthStencilState(state, static_cast<uint8_t>(g_block.stencilRef));
    ++g_builds.depthStencil;
}

void ApplyRaster() {
    GpuRasterState state;
    state.wireframe = g_block.fillMode == 1 || g_block.fillMode == 2;
    state.cull = g_block.cullMode == 1   ? GpuCull::Clockwise
                 : g_block.cullMode == 2 ? GpuCull::CounterClockwise
                                         : GpuCull::None;
    // No render state controls this: scissoring is on in each raster state built here, so the
    // scissor rectangle has to suit the viewport.
    state.scissor = true;
    Gpu_SetRasterState(state);
    ++g_builds.raster;
}

void ApplySampler(int stage) {
    const uint32_t* states = g_block.sampler[stage];
    GpuSamplerState state;
    // Mip filter 2 turns on anisotropic filtering and leaves the plain mip filter at Point, since
    // only 1 makes that linear.
    state.anisotropic = states[4] == 2;
    state.min = states[1] == 1 ? GpuFilter::Linear : GpuFilter::Point;
    state.mag = states[0] == 1 ? GpuFilter::Linear : GpuFilter::Point;
    state.mip = states[4] == 1 ? GpuFilter::Linear : GpuFilter::Point;
    state.u = states[2] == 0 ? GpuAddress::Wrap : GpuAddress::Clamp;
    state.v = states[3] == 0 ? GpuAddress::Wrap : GpuAddress::Clamp;
    // The bias and the two LOD limits are stored as float bits, but the anisotropy is a plain
    // integer and must not go through FloatOf.
    state.mipBias = FloatOf(states[7]);
    state.maxAnisotropy = static_cast<int>(states[8]);
    state.minLod = FloatOf(states[5]);
    state.maxLod = FloatOf(states[6]);
    Gpu_SetSampler(stage, state);
    ++g_builds.sampler;
}

} // namespace

DeviceStateBlock::DeviceStateBlock() {
    for (uint32_t* stage : sampler) {
        // In index order: linear mag and min, clamped u and v, linear mip, LOD from 0 to FLT_MAX,
        // no bias, anisotropy 1. The zeros serve as float bits too, as 0.0 has all bits clear.
        const uint32_t defaults[9] = {1, 1, 1, 1, 1, 0, BitsOf(FLT_MAX), 0, 1};
        std::memcpy(stage, defaults, sizeof defaults);
    }
}

// Values are stored as given and translated only when applied. The dirty bits are set even if the
// value is unchanged, so a repeated set costs a rebuild at the next draw.
void GR_D3D_SetRenderState(int state, uint32_t value) {
    const uint8_t flag = value != 0;
    DeviceStateBlock& b = g_block;
    uint32_t dirty = 0;
    switch (state) {
    case 1:
        b.zTest = flag;
        if (g_LoadedGame.majorVersion == 0) b.zWrite = flag;
        dirty = kDirtyDepthStencil;
        break;
    case 2:
        b.fillMode = value, dirty = kDirtyRaster;
        break;
    case 4:
        b.zWrite = flag, dirty = kDirtyDepthStencil;
        break;
    case 5:
        b.alphaTest = flag, dirty = kDirtyPixelMaterial;
        break;
    case 6:
        // The alpha factors are separate states (34 and 35) and do not follow this one or state 7.
        b.srcBlend = value, dirty = kDirtyBlend;
        break;
    case 7:
        b.destBlend = value, dirty = kDirtyBlend;
        break;
    case 8:
        b.cullMode = value, dirty = kDirtyRaster;
        break;
    case 9:
        b.zFunc = value, dirty = kDirtyDepthStencil;
        break;
    case 10:
        b.alphaRef = value, dirty = kDirtyPixelMaterial;
        break;
    case 12:
        b.blendEnable = flag, dirty = kDirtyBlend;
        break;
    case 13:
        // Both material buffers carry the fog switch, so both must be rebuilt or the two shader
        // stages would disagree.
        b.fog = flag, dirty = kDirtyPixelMaterial | kDirtyVertexMaterial;
        break;
    case 15:
        b.fogColour = value, dirty = kDirtyPixelMaterial;
        break;
    case 17:
        b.fogStart = value, dirty = kDirtyVertexMaterial;
        break;
    case 18:
        b.fogEnd = value, dirty = kDirtyVertexMaterial;
        break;
    case 21:
        b.lighting = flag, dirty = kDirtyVertexMaterial;
        // The copy must change with the block, as GR_D3D_LightingEnabled reads only the copy.
        g_lighting = flag != 0;
        break;
    case 24:
        b.colourWriteMask = value, dirty = kDirtyBlend;
        break;
    case 25:
        b.stencil = flag, dirty = kDirtyDepthStencil;
        break;
    case 26:
        b.stencilFail = value, dirty = kDirtyDepthStencil;
        break;
    case 27:
        b.stencilDepthFail = value, dirty = kDirtyDepthStencil;
        break;
    case 28:
        b.stencilPass = value, dirty = kDirtyDepthStencil;
        break;
    case 29:
        b.stencilFunc = value, dirty = kDirtyDepthStencil;
        break;
    case 30:
        b.stencilRef = value, dirty = kDirtyDepthStencil;
        break;
    case 31:
        b.stencilReadMask = value, dirty = kDirtyDepthStencil;
        break;
    case 32:
        b.stencilWriteMask = value, dirty = kDirtyDepthStencil;
        break;
    case 34:
        b.srcBlendAlpha = value, dirty = kDirtyBlend;
        break;
    case 35:
        b.destBlendAlpha = value, dirty = kDirtyBlend;
        break;
    default:
        // Leaves before the dirty word is touched.
        return;
    }
    g_objects.dirty |= dirty;
}

void GR_D3D_SetSamplerState(int stage, int state, uint32_t value) {
    if (stage < 0 || stage > 7 || state < 0 || state > 8) return;
    g_block.sampler[stage][state] = value;
    // The value is kept even with no texture bound, but then it reaches the device only once
    // something else marks the stage, so code that binds a texture must not count on this call
    // having done so.
    if (GR_D3D_StageHasTexture(stage)) g_objects.dirty |= kDirtySamplerStage0 << stage;
}

// Changes only the fields listed; z write, alpha test, fog, stencil and the samplers keep their
// values.
void GR_D3D_ResetRenderStateBlock() {
    DeviceStateBlock& b = g_block;
    b.srcBlend = b.srcBlendAlpha = 2;
    b.destBlend = b.destBlendAlpha = 1;
    b.blendEnable = 0;
    b.zTest = 1;
    b.cullMode = 0;
    b.fillMode = 3;
    b.lighting = 1;
    g_lighting = true;
    // 0x3ffe is bits 1 to 13: blend, depth-stencil and raster (0xe), eight samplers (0xff0) and
    // the two material buffers (0x3000).
    g_objects.dirty |= 0x3ffe;
}

void GR_D3D_SaveRenderStateBlock() {
    g_saved = g_block;
}

void GR_D3D_RestoreRenderStateBlock() {
    g_block = g_saved;
    g_lighting = g_block.lighting != 0;
    // The blocks are not compared, so each part made from the block is marked, including samplers
    // of stages without a texture.
    g_objects.dirty |= 0x3ffe;
}

// A live reference to the stored states, which may not have reached the device yet.
const DeviceStateBlock& GR_D3D_GetRenderStateBlock() {
    return g_block;
}

bool GR_D3D_LightingEnabled() {
    return g_lighting;
}

// Works through the dirty word part by part and then clears what it has dealt with. The constant
// buffers are skipped for user shaders, so their bits have to outlive the call.
void StateManagerM_ApplyStates(bool builtin) {
    uint32_t& dirty = g_objects.dirty;
    if (dirty == 0) return;
    if (builtin) {
        if (dirty & kDirtyMatrices) ApplyMatrices();
        if (dirty & kDirtyVertexMaterial) ApplyVertexMaterial();
        if (dirty & kDirtyLighting) ApplyLighting();
        if (dirty & kDirtyPixelMaterial) ApplyPixelMaterial();
    }
    if (dirty & kDirtyBlend) ApplyBlend();
    if (dirty & kDirtyDepthStencil) ApplyDepthStencil();
    if (dirty & kDirtyRaster) ApplyRaster();
    for (int stage = 0; stage < 8; ++stage)
        if (dirty & (kDirtySamplerStage0 << stage)) ApplySampler(stage);
    // With 0x2003 dirty, a user-shader draw applies blend (0x2) and leaves 0x2001; the next
    // built-in draw then uploads matrices and vertex material and leaves 0.
    dirty = builtin ? 0 : dirty & kDirtyBuiltinBuffers;
}

void StateManagerM_ReleaseAll() {
    for (GpuBuffer*& buffer : g_objects.buffers) {
        Gpu_DestroyBuffer(buffer);
        // The pointer must be cleared, since Upload makes a new buffer only when it finds null.
        buffer = nullptr;
    }
    // New buffers start without contents, so each must be filled again; the other device states
    // are set anew as well.
    g_objects.dirty = 0xffffffff;
}

// Matrices and lights have no setter here that marks them, so their changes must be reported
// through this call.
void StateManagerM_MarkDirty(uint32_t bits) {
    g_objects.dirty |= bits;
}

uint32_t StateManagerM_DirtyWord() {
    return g_objects.dirty;
}

// Does not mark the lighting dirty: a new source is asked only once kDirtyLighting is set.
void StateManagerM_SetLightSource(void (*source)(DeviceLighting* lighting)) {
    g_lightSource = source;
}

// The counts behind this reference go on rising, so copy them to compare two moments.
const DeviceStateBuilds& StateManagerM_GetBuilds() {
    return g_builds;
}

void StateManagerM_ResetBuilds(int64_t start) {
    // One value for each of the eight counts; a count added to the struct needs another here, or
    // it would start at 0.
    g_builds = DeviceStateBuilds{start, start, start, start, start, start, start, start};
}
