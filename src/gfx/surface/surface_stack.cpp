#include "gfx/surface/surface_stack.h"

#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/camera_link.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"

namespace {

constexpr int kStackEntries = 17;

struct SurfaceStackEntry {
    int viewport[4];
    ViewArea area;
    Matrix4 view, projection; // the active camera's; set only when the area is the camera's
    bool fromCamera;          // whether the area and the matrices are the active camera's
    bool noCulling;
    int targets[4];
};

SurfaceStackEntry g_stack[kStackEntries];
int g_depth = 0;
int g_targets[4] = {-1, -1, -1, -1};

DeviceTexture* DeviceTextureOf(const CSurface* surface) {
    return GR_Texture_GetD3D(surface->texture);
}

void SaveEntry(SurfaceStackEntry* entry) {
    const int* viewport = GR_D3D_GetDeviceState().viewport;
    for (int i = 0; i < 4; ++i) {
        entry->viewport[i] = viewport[i];
        entry->targets[i] = g_targets[i];
    }
    entry->fromCamera =
        g_LoadedGame.newerLayout && GR_Camera_SaveActive(&entry->area, &entry->view, &entry->projection);
    if (!entry->fromCamera) entry->area = GR_View_GetViewArea();
    entry->noCulling = g_DrawNoCulling;
}

void RestoreView(const SurfaceStackEntry& entry) {
    GR_D3D_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    // A push made while no camera was active saved no matrices: the camera that drew into the surface
    // takes the saved area with the matrices that area builds, never the slot's earlier ones.
    if (g_LoadedGame.newerLayout &&
        GR_Camera_RestoreActive(entry.area, entry.fromCamera ? &entry.view : nullptr,
                                entry.fromCamera ? &entry.projection : nullptr))
        return;
    // Without a camera the view and projection are built again from the saved area: matrices set by
    // hand before the target was set do not come back.
    const ViewArea& a = entry.area;
    GR_SetViewArea(a.x, a.y, a.width, a.height, a.angle);
}

} // namespace

bool GR_Surface_PushTarget(int slot, int id) {
    if (slot < 0 || slot > 3) return false;
    const bool change = id != g_targets[slot];
    if (change) {
        if (!GR_D3D_HasDevice()) return false;
        GR_Batch_Flush();
    }
    CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr) {
        Code_RaiseErrorText("Trying to set a surface target that does not exist.");
        return false;
    }
    DeviceTexture* texture = DeviceTextureOf(surface);
    if (texture == nullptr) return false;
    if (g_depth >= kStackEntries) {
        Code_RaiseErrorText(
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot > 0) {
        if (!change) return true;
        g_targets[slot] = id;
        return GR_D3D_SetRenderTarget(slot, texture);
    }
    // A set that fails keeps its entry, which the script's reset takes back; the device's level it pushed
    // goes again at once when its target cannot be set (a raise included), so that the entry's reset
    // finds the device as the entry saved it.
    SaveEntry(&g_stack[g_depth++]);
    if (!change) return true;
    if (!GR_D3D_PushRenderTarget()) {
        Code_RaiseErrorText(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    bool set = false;
    try {
        set = GR_D3D_SetRenderTarget(0, texture);
    } catch (...) {
        GR_D3D_PopRenderTarget();
        throw;
    }
    if (!set) {
        GR_D3D_PopRenderTarget();
        return false;
    }
    g_targets[0] = id;
    GR_D3D_SetViewport(0, 0, surface->width, surface->height);
    const float width = static_cast<float>(surface->width), height = static_cast<float>(surface->height);
    if (g_LoadedGame.newerLayout)
        GR_ApplyDefaultCamera(0, 0, width, height, 0);
    else
        GR_SetViewArea(0, 0, width, height, 0);
    return true;
}

bool GR_Surface_PopTarget() {
    if (g_depth == 0) {
        Code_RaiseErrorText(
            "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& entry = g_stack[g_depth - 1];
    bool change = false;
    for (int i = 0; i < 4; ++i)
        change = change || entry.targets[i] != g_targets[i];
    if (change) {
        if (!GR_D3D_HasDevice()) return false;
        GR_Batch_Flush();
        if (!GR_D3D_PopRenderTarget()) return false;
    }
    --g_depth;
    for (int i = 0; i < 4; ++i)
        g_targets[i] = entry.targets[i];
    g_DrawNoCulling = entry.noCulling;
    if (GR_Gui().inGuiPass && g_depth == 0) {
        GR_GUI_ApplyMatrices();
        return true;
    }
    if (change) RestoreView(entry);
    return true;
}

bool GR_Surface_IsOnStack(int id) {
    if (id < 0) return false; // the mark of an empty target slot
    for (int target : g_targets)
        if (target == id) return true;
    for (int e = 0; e < g_depth; ++e)
        for (int target : g_stack[e].targets)
            if (target == id) return true;
    return false;
}

int GR_Surface_GetTarget() {
    return g_targets[0];
}

int GR_Surface_GetTargetExt(int slot) {
    return slot >= 0 && slot <= 3 ? g_targets[slot] : -1;
}

int GR_Surface_StackDepth() {
    return g_depth;
}

int GR_Surface_RenderTargetYSign() {
    return 1;
}

void GR_Surface_ResetStack() {
    g_depth = 0;
    for (int& target : g_targets)
        target = -1;
}
