#include "sprite/builtins/draw_sprite_builtins.h"
#include "base/numbers/math_util.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_draw.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>

namespace {

using Args = const RValue*;
constexpr uint32_t kWhite = 0xFFFFFF;

CInstance* AsInstance(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self)
                                                                       : nullptr;
}

// Every form reads its arguments first to last into locals, then finds the sprite and draws: a call's
// own arguments are read in no fixed order, the first bad argument must be the one reported, and
// conversions that run script code (which may delete sprites) run before the sprite is looked up.
float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

// The sprite of the index, or the error and null.
const CSprite* SpriteOf(int32_t index) {
    if (!Sprite_Exists(index)) {
        Code_RaiseErrorText("Trying to draw non-existing sprite.");
        return nullptr;
    }
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) Code_RaiseError("Unable to render sprite %d\n", index);
    return sprite;
}

// The second argument as a frame: -1 (within 0.00001) stands for the calling instance's image index.
float Subimage(QXObjectBase* self, Args args) {
    const float sub = F(args, 1);
    if (!(std::fabs(sub + 1.0f) < 0.00001f)) return sub;
    CInstance* instance = AsInstance(self);
    return instance != nullptr ? instance->GetImageIndex() : 0.0f;
}
// The frame as a whole number: NaN gives 0, values beyond the int32 range its nearest end.
int32_t WholeSubimage(QXObjectBase* self, Args args) {
    return Math_DoubleToInt32(std::floor(Subimage(self, args)));
}

// The sprite when it may be drawn by a form that takes no vector or skeleton sprites, else the error
// naming the form and null.
const CSprite* BitmapSpriteOf(int32_t index, const char* form) {
    const CSprite* sprite = SpriteOf(index);
    if (sprite == nullptr) return nullptr;
    if (sprite->kind == SPRITE_VECTOR) {
        Code_RaiseError("%s: not supported for vector sprites", form);
        return nullptr;
    }
    if (sprite->kind == SPRITE_SKELETON) {
        Code_RaiseError("%s: not supported for skeleton based sprites", form);
        return nullptr;
    }
    return sprite;
}

// The sprite for the stretched and tiled forms: a skeleton sprite gets the warning naming the form and
// is drawn all the same (when errors are muted).
const CSprite* AnySpriteOf(int32_t index, const char* form) {
    const CSprite* sprite = SpriteOf(index);
    if (sprite != nullptr && sprite->kind == SPRITE_SKELETON)
        Code_RaiseError("%s: not supported for skeleton based sprites", form);
    return sprite;
}

// The caller's own sprite at its image index, position, scales, angle, blend and alpha; the caller is the
// drawing instance and, for a skeleton sprite, the instance whose skeleton record poses it.
void F_DrawSelf(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    CInstance* instance = AsInstance(self);
    const CSprite* sprite = instance != nullptr ? Sprite_Get(instance->sprite_index) : nullptr;
    if (sprite == nullptr || !Sprite_Exists(instance->sprite_index)) {
        Code_RaiseErrorText("Trying to draw non-existing sprite.");
        return;
    }
    const DrawingInstanceScope drawing(instance);
    const SkeletonCurrentScope skeleton(instance);
    const SpriteInstanceView view = Instance_SpriteView(instance);
    sprite->Draw(view.imageIndex, view.x, view.y, view.xscale, view.yscale, view.angle, view.blend, view.alpha);
}

void F_DrawSprite(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const float sub = Subimage(self, args), x = F(args, 2), y = F(args, 3);
    if (const CSprite* sprite = SpriteOf(index)) sprite->DrawSimple(sub, x, y);
}

void F_DrawSpriteExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const float sub = Subimage(self, args), x = F(args, 2), y = F(args, 3), xscale = F(args, 4),
                yscale = F(args, 5), angle = F(args, 6);
    const uint32_t colour = C(args, 7);
    const float alpha = F(args, 8);
    const DrawingInstanceScope drawing(AsInstance(self));
    if (const CSprite* sprite = SpriteOf(index)) sprite->Draw(sub, x, y, xscale, yscale, angle, colour, alpha);
}

void F_DrawSpritePos(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t sub = WholeSubimage(self, args);
    const float x1 = F(args, 2), y1 = F(args, 3), x2 = F(args, 4), y2 = F(args, 5), x3 = F(args, 6),
                y3 = F(args, 7), x4 = F(args, 8), y4 = F(args, 9), alpha = F(args, 10);
    if (const CSprite* sprite = BitmapSpriteOf(index, "draw_sprite_pos"))
        sprite->DrawPos(sub, x1, y1, x2, y2, x3, y3, x4, y4, kWhite, alpha);
}

void F_DrawSpritePart(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t sub = WholeSubimage(self, args);
    const float left = F(args, 2), top = F(args, 3), w = F(args, 4), h = F(args, 5), x = F(args, 6),
                y = F(args, 7);
    if (const CSprite* sprite = BitmapSpriteOf(index, "draw_sprite_part"))
        sprite->DrawPart(sub, left, top, w, h, x, y, 1, 1, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t sub = WholeSubimage(self, args);
    const float left = F(args, 2), top = F(args, 3), w = F(args, 4), h = F(args, 5), x = F(args, 6),
                y = F(args, 7), xscale = F(args, 8), yscale = F(args, 9);
    const uint32_t colour = C(args, 10);
    const float alpha = F(args, 11);
    if (const CSprite* sprite = BitmapSpriteOf(index, "draw_sprite_part_ext"))
        sprite->DrawPart(sub, left, top, w, h, x, y, xscale, yscale, colour, alpha);
}

void F_DrawSpriteGeneral(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t sub = WholeSubimage(self, args);
    const float left = F(args, 2), top = F(args, 3), w = F(args, 4), h = F(args, 5), x = F(args, 6),
                y = F(args, 7), xscale = F(args, 8), yscale = F(args, 9), angle = F(args, 10);
    const uint32_t colour1 = C(args, 11), colour2 = C(args, 12), colour3 = C(args, 13), colour4 = C(args, 14);
    const float alpha = F(args, 15);
    if (const CSprite* sprite = BitmapSpriteOf(index, "draw_sprite_general"))
        sprite->DrawGeneral(sub, left, top, w, h, x, y, xscale, yscale, angle, colour1, colour2, colour3, colour4,
                            alpha);
}

void F_DrawSpriteStretched(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t sub = WholeSubimage(self, args);
    const float x = F(args, 2), y = F(args, 3), w = F(args, 4), h = F(args, 5);
    if (const CSprite* sprite = AnySpriteOf(index, "draw_sprite_stretched"))
        sprite->DrawStretched(sub, x, y, w, h, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t sub = WholeSubimage(self, args);
    const float x = F(args, 2), y = F(args, 3), w = F(args, 4), h = F(args, 5);
    const uint32_t colour = C(args, 6);
    const float alpha = F(args, 7);
    if (const CSprite* sprite = AnySpriteOf(index, "draw_sprite_stretched_ext"))
        sprite->DrawStretched(sub, x, y, w, h, colour, alpha);
}

// The tiled forms: sprite, frame and position, read before the scales and colour that the ext form
// reads after them.
struct TiledArgs {
    int32_t index;
    int32_t sub;
    float x, y;
};
TiledArgs ReadTiled(QXObjectBase* self, Args args) {
    TiledArgs tiled{};
    tiled.index = Arg_GetInt32(args, 0);
    tiled.sub = WholeSubimage(self, args);
    tiled.x = F(args, 2);
    tiled.y = F(args, 3);
    return tiled;
}

void DrawTiled(const TiledArgs& tiled, const char* form, float xscale, float yscale, uint32_t colour, float alpha) {
    const CSprite* sprite = AnySpriteOf(tiled.index, form);
    const CRoom* room = Run_GetCurrentRoom();
    if (sprite == nullptr || room == nullptr) return;
    sprite->DrawTiled(tiled.sub, tiled.x, tiled.y, xscale, yscale, true, true, 0, 0, static_cast<float>(room->width),
                      static_cast<float>(room->height), colour, alpha);
}

void F_DrawSpriteTiled(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    DrawTiled(ReadTiled(self, args), "draw_sprite_tiled", 1, 1, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const TiledArgs tiled = ReadTiled(self, args);
    const float xscale = F(args, 4), yscale = F(args, 5);
    const uint32_t colour = C(args, 6);
    const float alpha = F(args, 7);
    DrawTiled(tiled, "draw_sprite_tiled_ext", xscale, yscale, colour, alpha);
}

} // namespace

void DrawSprite_InitFunctions() {
    Function_Add("draw_self", F_DrawSelf, 0);
    Function_Add("draw_sprite", F_DrawSprite, 4);
    Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9);
    Function_Add("draw_sprite_pos", F_DrawSpritePos, 11);
    Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6);
    Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8);
    Function_Add("draw_sprite_part", F_DrawSpritePart, 8);
    Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12);
    Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16);
    Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4);
    Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8);
}
