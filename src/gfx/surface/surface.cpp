/*
 * Keeps the surface records in a map by id, each with its render-target texture, and copies the
 * application surface's size into its separate state. Creating, re-creating and resizing share one
 * path, which makes the new texture before it lets go of the old one, so a refusal leaves an
 * existing surface as it was. Releasing takes a surface off the current targets before its texture
 * is unloaded and leaves the record, which the caller then refills or erases.
 */
#include "gfx/surface/surface.h"

#include "gfx/device/device_texture.h"
#include "gfx/device/texture_stages.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/values/code_error.h"

#include <map>
#include <vector>

namespace {

// Allocated on first use and never deleted, so it outlives static destruction. Map nodes do not
// move, so a CSurface pointer stays good until its own entry is erased.
std::map<int, CSurface>& Table() {
    static auto* table = new std::map<int, CSurface>;
    return *table;
}

CIdCounter g_ids(0);

// Indexed by format - 6: format 9 reads entry 3, "surface_r16float". Entries 1 and 2 only fill the
// gap left by 7 and 8.
const char* const kFormatNames[] = {"surface_rgba8unorm", "surface_unknown",  "surface_unknown",
                                    "surface_r16float",   "surface_r32float", "surface_rgba4unorm",
                                    "surface_r8unorm",    "surface_rg8unorm", "surface_rgba16float",
                                    "surface_rgba32float"};

void SetAppSize(int id, int width, int height) {
    if (!GR_AppSurface_Is(id)) return;
    GR_AppSurface().width = width;
    GR_AppSurface().height = height;
}

} // namespace

CIdCounter& GR_Surface_Ids() {
    return g_ids;
}

int GR_Surface_Create(int width, int height, int id, int format) {
    const bool fresh = id < 0;
    if (!fresh && Table().count(id) == 0) return -1;
    // A new surface's entry first, taken back when no texture is made for it: a refusal keeps neither.
    if (fresh) {
        // The callback answers true for an id already held, so the counter passes over it.
        id = g_ids.Take([](int32_t taken) { return Table().count(taken) != 0; });
        Table()[id].id = id;
    }
    // The new texture next: a surface re-created keeps its texture and size until it has one.
    int texture = -1;
    try {
        texture = GR_Texture_CreateTarget(width, height, true, 0, format);
    } catch (...) {
        if (fresh) Table().erase(id);
        throw;
    }
    const CTexture* record = GR_Texture_GetInfo(texture);
    if (record == nullptr || record->texture == nullptr) {
        GR_Texture_Unload(texture);
        if (fresh) Table().erase(id);
        return -1;
    }
    // Only the old texture goes; the map entry survives the release and takes the new texture and
    // size below.
    if (!fresh) GR_Surface_Release(id);
    CSurface& surface = Table()[id];
    surface.texture = texture;
    surface.width = width;
    surface.height = height;
    SetAppSize(id, width, height);
    return id;
}

CSurface* GR_Surface_Release(int id) {
    CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr) return nullptr;
    for (int slot = 0; slot < 4; ++slot)
        if (GR_Surface_GetTargetExt(slot) == id) {
            GR_Surface_PopTarget();
            break;
        }
    GR_Texture_Unload(surface->texture);
    return surface;
}

void GR_Surface_Free(int id, bool force) {
    if (!force && GR_AppSurface_Is(id)) return;
    if (!GR_Surface_Exists(id)) return;
    // Submitted while the texture still exists, since queued vertices may draw with it.
    GR_Batch_Flush();
    GR_Surface_Release(id);
    Table().erase(id);
}

int GR_Surface_Count() {
    return static_cast<int>(Table().size());
}

void GR_Surface_FreeAll() {
    // No surface stays a target: the levels come off the stack (a surface set twice, or under another,
    // is not only the top target its release pops), and a surface set as an extra target, which takes
    // no level of its own, leaves its slot.
    while (GR_Surface_StackDepth() > 0 && GR_Surface_PopTarget()) {
    }
    std::vector<int> ids;
    for (const auto& [id, surface] : Table()) {
        ids.push_back(id);
        if (DeviceTexture* texture = GR_Texture_GetD3D(surface.texture)) GR_D3D_RemoveFromTargets(texture);
    }
    // With all four slots at -1 the releases below find no surface as a target and so pop nothing,
    // even if the loop above stopped early on a failed pop.
    GR_Surface_ResetStack();
    for (int id : ids)
        GR_Surface_Release(id);
    Table().clear();
    GR_AppSurface().id = kNoAppSurface;
}

bool GR_Surface_Exists(int id) {
    return Table().count(id) != 0;
}

std::vector<CSurface> GR_Surface_List() {
    std::vector<CSurface> surfaces;
    for (const auto& [id, surface] : Table())
        surfaces.push_back(surface);
    return surfaces;
}

CSurface* GR_Surface_Find(int id) {
    const auto found = Table().find(id);
    return found != Table().end() ? &found->second : nullptr;
}

int GR_Surface_GetWidth(int id) {
    if (GR_AppSurface_Is(id)) return GR_AppSurface().width;
    const CSurface* surface = GR_Surface_Find(id);
    return surface != nullptr ? surface->width : -1;
}

int GR_Surface_GetHeight(int id) {
    if (GR_AppSurface_Is(id)) return GR_AppSurface().height;
    const CSurface* surface = GR_Surface_Find(id);
    return surface != nullptr ? surface->height : -1;
}

int GR_Surface_GetTexture(int id) {
    const CSurface* surface = GR_Surface_Find(id);
    return surface != nullptr ? surface->texture : -1;
}

int GR_Surface_GetFormat(int id) {
    const CSurface* surface = GR_Surface_Find(id);
    const DeviceTexture* texture = surface != nullptr ? GR_Texture_GetD3D(surface->texture) : nullptr;
    return texture != nullptr ? texture->format : 0;
}

bool GR_Surface_IsValidFormat(int format) {
    return format == 6 || (format >= 9 && format <= 15);
}

const char* GR_Surface_FormatName(int format) {
    return GR_Surface_IsValidFormat(format) ? kFormatNames[format - 6] : "surface_unknown";
}

bool GR_Surface_Resize(int id, int width, int height) {
    // Looks at the targets saved in lower stack entries too, which the release inside the
    // re-creation does not: it compares the id with the current slots only.
    if (GR_Surface_IsOnStack(id)) {
        Code_RaiseErrorText(
            "Surface in use via surface_set_target(). It can not be resized until it has been "
            "removed from the surface stack.");
        return false;
    }
    // Also stops a negative id, which GR_Surface_Create would take as a request for a new surface.
    if (!GR_Surface_Exists(id)) return false;
    GR_Batch_Flush();
    return GR_Surface_Create(width, height, id, 6) >= 0;
}
