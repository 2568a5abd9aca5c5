/*
 * Looks up a sprite by index and has its record draw itself, plain or transformed, once the frame
 * to show is settled. A failed lookup raises the error and skips the draw.
 */
#include "instance/instances/sprite_draw_entry.h"

#include "instance/instances/instance.h"
#include "instance/instances/instance_draw.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>

namespace {

// The sprite's record, or the error and null.
CSprite* SpriteToDraw(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) Code_RaiseError("Unable to render sprite %d\n", index);
    return sprite;
}

// An image index of 2.7 with subimage -1 gives frame 2, while a subimage of 1.5 passes through
// uncut.
float Frame(CInstance* instance, float subimage) {
    return subimage < 0.0f ? std::trunc(instance->GetImageIndex()) : subimage;
}

} // namespace

void Graphics_DrawSprite(CInstance* instance, int32_t sprite, float subimage, float x, float y) {
    if (const CSprite* record = SpriteToDraw(sprite)) record->DrawSimple(Frame(instance, subimage), x, y);
}

void Graphics_DrawSpriteExt(CInstance* instance, int32_t sprite, float subimage, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    // Declared before the lookup, so the scope lasts until return whether or not a sprite is
    // found.
    const DrawingInstanceScope drawing(instance);
    if (const CSprite* record = SpriteToDraw(sprite))
        record->Draw(Frame(instance, subimage), x, y, xscale, yscale, angle, colour & 0xFFFFFF, alpha);
}
