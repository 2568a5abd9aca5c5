#include "gfx/builtins/gfx_builtins_install.h"

#include "builtins/assets/asset_lookup.h"
#include "gfx/particle/particle_assets.h"

void GfxBuiltins_Install() {
    Asset_RegisterType(ASSET_PARTICLE_SYSTEM, ParticleAsset_Find, ParticleAsset_GetName);
}
