// The effects manager's link to the layers above the graphics.
#include "gfx/effects/effects_manager.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "room/layers/layer_effects.h"
#include "script/code/script_table.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

QXObjectBase* NewRootInstance() {
    return new CInstance(0, 0, 0, Object_InternalIndex(), false);
}

// Vector and skeleton sprites are refused like a missing index, before the texture is asked for.
// Since out is written only on success, a caller must go by the result.
bool SpriteTexture(int32_t index, EffectSpriteTexture* out) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr || sprite->kind == SPRITE_VECTOR || sprite->kind == SPRITE_SKELETON) return false;
    out->texture = sprite->GetTexture(0);
    out->width = sprite->width;
    out->height = sprite->height;
    return true;
}

// Only subtype 0 of the draw event counts, so the other draw subtypes answer false.
bool InDrawEvent() {
    return g_CurrentEvent.type == EVENT_DRAW && g_CurrentEvent.subtype == 0;
}

} // namespace

// The link is filled first and handed over once, whole.
void LayerEffects_InstallLinks() {
    EffectsLink link;
    link.findScript = Script_FindByName;
    link.newRootInstance = NewRootInstance;
    link.findSprite = Sprite_FindByName;
    link.spriteTexture = SpriteTexture;
    link.inDrawEvent = InDrawEvent;
    EffectsManager::SetLink(link);
}
