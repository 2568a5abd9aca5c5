/*
 * Compares the surface records with the texture table, the application surface's id and the four
 * current target slots, and reports each mismatch without repairing it.
 */
#include "base/integrity/integrity_check.h"
#include "gfx/gfx_integrity.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"

#include <algorithm>
#include <utility>
#include <vector>

void GR_Surface_CheckIntegrity(IntegrityReport& report) {
    const std::vector<CSurface> surfaces = GR_Surface_List();
    std::vector<std::pair<int, int>> textures;
    for (const CSurface& surface : surfaces) {
        const CTexture* record = GR_Texture_GetInfo(surface.texture);
        if (record == nullptr || !record->Resident()) {
            report.Broken(surface.id, "surface's texture %d is not a live texture of the table", surface.texture);
            // Left out of the pairs, so a dead texture is not reported as shared too.
            continue;
        }
        textures.emplace_back(surface.texture, surface.id);
    }
    // Sorting by texture, then surface id, puts sharers side by side: (5, 1) and (5, 3) report
    // surface 3 as drawing into the texture of surface 1.
    std::sort(textures.begin(), textures.end());
    for (size_t i = 1; i < textures.size(); ++i)
        if (textures[i].first == textures[i - 1].first)
            report.Broken(textures[i].second, "surface draws into the texture of surface %d", textures[i - 1].second);
    const int app = GR_AppSurface().id;
    if (app != kNoAppSurface && !GR_Surface_Exists(app))
        report.Broken(app, "the application surface's id names no surface");
    for (int slot = 0; slot < 4; ++slot) {
        const int target = GR_Surface_GetTargetExt(slot);
        // A negative target marks an empty slot.
        if (target >= 0 && !GR_Surface_Exists(target))
            report.Broken(target, "target slot %d draws into a surface that does not exist", slot);
    }
}
