/*
 * Registers the find-by-name and get-name functions of shaders and particle systems under their
 * asset types, then adds the graphics integrity families.
 */
#include "gfx/builtins/gfx_builtins_install.h"

#include "builtins/assets/asset_lookup.h"
#include "gfx/gfx_integrity.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/shader/shader_table.h"

void GfxBuiltins_Install() {
    Asset_RegisterType(ASSET_SHADER, Shader_FindByName, Asset_ExistingName<Shader_Exists, Shader_GetName>);
    Asset_RegisterType(ASSET_PARTICLE_SYSTEM, ParticleAsset_Find, ParticleAsset_GetName);
    Gfx_AddIntegrityFamilies();
}
