// Stage bindings and render targets over the gpu layer. A stage's binding names the DeviceTexture; the
// gpu layer gets its texture. When a texture's device objects go, the stages that held it forget it and
// sample white, since the gpu layer unbinds a destroyed texture itself.
#include "gfx/device/texture_stages.h"

#include "base/console/console.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/render_state_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/gpu/gpu.h"

#include <cstring>

namespace {

// Records which DeviceTexture each stage samples and which textures each render-target level
// holds, and passes changes on to the gpu layer. A bind makes the texture's device objects
// current, records it and sets it, with white in place of a texture that yields nothing. Set, pop
// and restore change the top level and then go through GR_D3D_ApplyRenderTargets, which also takes
// the new colour targets off the stages. The white texture has to be created first, or the
// fallback is null.
struct TargetLevel {
    DeviceTexture* colours[4];
    DeviceTexture* depth;
};

DeviceTexture* g_stages[kTextureStages] = {};
TargetLevel g_levels[kTargetLevels] = {};
int g_top = 0;
DeviceTexture* g_white = nullptr;
DeviceTexture* g_screen = nullptr;
int g_bindCount = 0;

GpuTexture* WhiteGpuTexture() {
    if (g_white == nullptr) return nullptr;
    GR_D3D_EnsureTexture(g_white, true, -1, nullptr, 0, 0);
    return g_white->views != nullptr ? g_white->views->texture : nullptr;
}

// The device objects of a target, made current with no mip mode.
GpuTexture* TargetTexture(DeviceTexture* texture) {
    if (texture == nullptr) return nullptr;
    GR_D3D_EnsureTexture(texture, false, -1, nullptr, 0, 0);
    if (texture->views == nullptr) return nullptr;
    if (texture->views->viewFlags & kViewMultisampled) texture->views->viewFlags |= kViewRenderedTo;
    return texture->views->texture;
}

} // namespace

void GR_D3D_BindTexture(int stage, DeviceTexture* texture, bool force) {
    if (stage < 0 || stage >= kTextureStages) return;
    if (!force) {
        if (g_stages[stage] == texture) return;
        // The base level is not checked, and neither is a null texture, so unbinding is not
        // refused.
        if (g_top > 0 && texture != nullptr) {
            const TargetLevel& level = g_levels[g_top];
            if (level.depth == texture) {
                DebugConsole().Output(
                    "Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (DeviceTexture* colour : level.colours)
                if (colour == texture) {
                    DebugConsole().Output(
                        "Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
        }
    }
    if (!GR_D3D_HasDevice()) return;
    // Read before the record changes: sampler state is marked dirty only when an empty stage gains
    // a texture, for stage 3 as kDirtySamplerStage0 << 3.
    const bool wasEmpty = g_stages[stage] == nullptr;
    GpuTexture* bound = nullptr;
    if (texture != nullptr) {
        GR_D3D_EnsureTexture(texture, true, RenderState_StageMipMode(stage), nullptr, 0, 0);
        if (texture->views != nullptr) bound = texture->views->texture;
    }
    // A texture that got no gpu texture is recorded as null, so the next request for it is not
    // dropped as already bound and tries again.
    g_stages[stage] = bound != nullptr ? texture : nullptr;
    if (wasEmpty && g_stages[stage] != nullptr) StateManagerM_MarkDirty(kDirtySamplerStage0 << stage);
    Gpu_SetTexture(stage, bound != nullptr ? bound : WhiteGpuTexture());
    ++g_bindCount;
}

void GR_D3D_SetTexture(int stage, DeviceTexture* texture) {
    GR_D3D_BindTexture(stage, texture, false);
}

void GR_D3D_ResetTextureStages() {
    if (!GR_D3D_HasDevice()) return;
    // The stages are recorded as empty, so the next bind of a texture goes through and marks its
    // sampler dirty, even for the texture the stage held before.
    for (int stage = 0; stage < kTextureStages; ++stage) {
        g_stages[stage] = nullptr;
        Gpu_SetTexture(stage, WhiteGpuTexture());
        ++g_bindCount;
    }
}

DeviceTexture* GR_D3D_StageTexture(int stage) {
    return stage >= 0 && stage < kTextureStages ? g_stages[stage] : nullptr;
}

bool GR_D3D_StageHasTexture(int stage) {
    return GR_D3D_StageTexture(stage) != nullptr;
}

// Uses the unforced bind, which returns at once for an empty stage; without a device the record
// stays as it is.
void GR_D3D_UnbindEverywhere(DeviceTexture* texture) {
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (g_stages[stage] == texture) GR_D3D_BindTexture(stage, nullptr, false);
}

void GR_D3D_ForgetStageBindings(DeviceTexture* texture) {
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (g_stages[stage] == texture) {
            g_stages[stage] = nullptr;
            // White itself is not bound again here: WhiteGpuTexture would ensure device objects
            // for the very texture that is losing them.
            if (texture != g_white) Gpu_SetTexture(stage, WhiteGpuTexture());
        }
}

int& GR_D3D_TextureBindCount() {
    return g_bindCount;
}

bool GR_D3D_PushRenderTarget() {
    // With eight levels g_top stops at 7. The new level starts as a copy, so the targets already
    // bound stay right and nothing needs a flush or an apply until one is set.
    if (g_top >= kTargetLevels - 1) return false;
    g_levels[g_top + 1] = g_levels[g_top];
    ++g_top;
    return true;
}

bool GR_D3D_PopRenderTarget() {
    // Vertices still waiting belong to the targets being left, so they are drawn before the level
    // changes.
    GR_Batch_Flush();
    if (g_top > 0) --g_top;
    GR_D3D_ApplyRenderTargets();
    return true;
}

bool GR_D3D_SetRenderTarget(int slot, DeviceTexture* texture) {
    GR_Batch_Flush();
    if (slot < 0 || slot > 3) return false;
    g_levels[g_top].colours[slot] = texture;
    // Slot 0 decides the depth entry: null there clears it too, while slots 1 to 3 leave it alone.
    if (slot == 0) g_levels[g_top].depth = texture;
    GR_D3D_ApplyRenderTargets();
    return true;
}

void GR_D3D_ApplyRenderTargets() {
    if (!GR_D3D_HasDevice()) return;
    const TargetLevel& level = g_levels[g_top];
    GpuTexture* colours[4] = {};
    bool any = false;
    for (int slot = 0; slot < 4; ++slot) {
        DeviceTexture* texture = level.colours[slot];
        colours[slot] = TargetTexture(texture);
        any |= colours[slot] != nullptr;
        // A texture cannot be sampled while it is drawn into, so the stages that hold a new target
        // fall back to white.
        if (texture != nullptr)
            for (int stage = 0; stage < kTextureStages; ++stage)
                if (g_stages[stage] == texture) GR_D3D_BindTexture(stage, nullptr, true);
    }
    GpuTexture* depth = nullptr;
    // The depth entry follows slot 0 even for a texture made without a depth buffer; the flag
    // keeps such a texture from being bound as depth.
    if (level.depth != nullptr && (level.depth->flags & kTextureTargetDepth))
        depth = TargetTexture(level.depth);
    // All four entries are passed, gaps as null, so each texture keeps its slot number.
    if (!any && depth == nullptr)
        Gpu_SetRenderTargets(nullptr, 0, nullptr);
    else
        Gpu_SetRenderTargets(colours, 4, depth);
}

int GR_D3D_RenderTargetTop() {
    return g_top;
}

DeviceTexture* GR_D3D_RenderTargetColour(int slot) {
    return slot >= 0 && slot < 4 ? g_levels[g_top].colours[slot] : nullptr;
}

DeviceTexture* GR_D3D_RenderTargetDepth() {
    return g_levels[g_top].depth;
}

bool GR_D3D_IsColourTarget(DeviceTexture* texture) {
    for (int level = 0; level <= g_top; ++level)
        for (DeviceTexture* colour : g_levels[level].colours)
            if (colour == texture) return true;
    return false;
}

bool GR_D3D_IsBoundColourTarget(const DeviceTexture* texture) {
    for (const DeviceTexture* colour : g_levels[g_top].colours)
        if (colour == texture) return true;
    return false;
}

// Only the record changes; this does not apply it, so the gpu layer is told at the next apply.
void GR_D3D_RemoveFromTargets(DeviceTexture* texture) {
    for (int level = 0; level <= g_top; ++level) {
        for (DeviceTexture*& colour : g_levels[level].colours)
            if (colour == texture) colour = nullptr;
        if (g_levels[level].depth == texture) g_levels[level].depth = nullptr;
    }
}

RenderTargetSet GR_D3D_SaveRenderTargets() {
    const TargetLevel& level = g_levels[g_top];
    RenderTargetSet set;
    // Pointers are copied without ownership. GR_D3D_RemoveFromTargets does not reach into a saved
    // set, so its textures must outlive the restore.
    std::memcpy(set.colours, level.colours, sizeof set.colours);
    set.depth = level.depth;
    return set;
}

void GR_D3D_RestoreRenderTargets(const RenderTargetSet& set) {
    TargetLevel& level = g_levels[g_top];
    std::memcpy(level.colours, set.colours, sizeof level.colours);
    level.depth = set.depth;
    GR_D3D_ApplyRenderTargets();
}

void GR_D3D_CreateWhiteTexture() {
    g_white = GR_D3D_CreateTexture(16, 16, 1, 0, 6);
    uint8_t texels[16 * 16 * 4];
    std::memset(texels, 0xff, sizeof texels);
    Graphics::CopySurface(g_white, 16, 16, texels, sizeof texels, 6);
}

void GR_D3D_CreateScreenTexture(int width, int height) {
    width = width > 1 ? width : 1;
    height = height > 1 ? height : 1;
    g_screen = GR_D3D_CreateTexture(width, height, 1, kCreateRenderTarget | kCreateDepth | kCreateKept, 6);
    GR_D3D_EnsureTexture(g_screen, false, -1, nullptr, 0, 0);
}

void GR_D3D_FreeDefaultTextures() {
    GR_Surface_FreeChecked(g_screen);
    g_screen = nullptr;
    GR_Surface_FreeChecked(g_white);
    g_white = nullptr;
}

void GR_D3D_CreateDefaultTextures(int screenWidth, int screenHeight) {
    GR_D3D_FreeDefaultTextures();
    GR_D3D_CreateWhiteTexture();
    GR_D3D_CreateScreenTexture(screenWidth, screenHeight);
}

// The white texture stays. Pointers fetched earlier from GR_D3D_ScreenTexture are out of date
// after this.
void GR_D3D_RecreateScreenTexture(int width, int height) {
    GR_Surface_FreeChecked(g_screen);
    g_screen = nullptr;
    GR_D3D_CreateScreenTexture(width, height);
}

DeviceTexture* GR_D3D_WhiteTexture() {
    return g_white;
}

DeviceTexture* GR_D3D_ScreenTexture() {
    return g_screen;
}
