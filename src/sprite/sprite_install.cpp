/*
 * Connects the sprite layer to the texture loader, the particle drawing and the integrity check by
 * handing them functions to call, then has the vector and skeleton modules install their own
 * hooks. The order matters to none of the assignments shown.
 */
#include "sprite/sprite_install.h"

#include "gfx/particle/particle_draw.h"
#include "gfx/texture/texture_load_manager.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/sprite.h"
#include "sprite/sprite_integrity.h"
#include "sprite/sprite_table.h"
#include "sprite/vector/vector_sprite.h"

namespace {

void DrawParticleSprite(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha) {
    // An index without a record draws nothing.
    if (const CSprite* record = Sprite_Get(sprite))
        record->Draw(static_cast<float>(frame), x, y, xScale, yScale, angle, colour, alpha);
}

} // namespace

void Sprite_Install() {
    g_TextureLoadManager.link.spriteFirstTexture = Sprite_FirstTexture;
    ParticleSpriteLink particles;
    particles.exists = Sprite_Exists;
    particles.frameCount = Sprite_GetFrameCount;
    particles.draw = DrawParticleSprite;
    Particle_SetSpriteLink(particles);
    Sprite_InstallVectorHooks();
    Skeleton_InstallSpriteHooks();
    Sprite_AddIntegrityFamilies();
}
