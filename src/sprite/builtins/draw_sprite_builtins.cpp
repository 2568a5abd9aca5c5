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

float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

// The sprite of the first argument, or the error and null.
const CSprite* SpriteArg(Args args) {
    const int32_t index = Arg_GetInt32(args, 0);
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
const CSprite* BitmapSpriteArg(Args args, const char* form) {
    const CSprite* sprite = SpriteArg(args);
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
const CSprite* AnySpriteArg(Args args, const char* form) {
    const CSprite* sprite = SpriteArg(args);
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
    if (const CSprite* sprite = SpriteArg(args)) sprite->DrawSimple(Subimage(self, args), F(args, 2), F(args, 3));
}

void F_DrawSpriteExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const DrawingInstanceScope drawing(AsInstance(self));
    if (const CSprite* sprite = SpriteArg(args))
        sprite->Draw(Subimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                     C(args, 7), F(args, 8));
}

void F_DrawSpritePos(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (const CSprite* sprite = BitmapSpriteArg(args, "draw_sprite_pos"))
        sprite->DrawPos(WholeSubimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                        F(args, 7), F(args, 8), F(args, 9), kWhite, F(args, 10));
}

void F_DrawSpritePart(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (const CSprite* sprite = BitmapSpriteArg(args, "draw_sprite_part"))
        sprite->DrawPart(WholeSubimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                         F(args, 6), F(args, 7), 1, 1, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (const CSprite* sprite = BitmapSpriteArg(args, "draw_sprite_part_ext"))
        sprite->DrawPart(WholeSubimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                         F(args, 6), F(args, 7), F(args, 8), F(args, 9), C(args, 10), F(args, 11));
}

void F_DrawSpriteGeneral(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (const CSprite* sprite = BitmapSpriteArg(args, "draw_sprite_general"))
        sprite->DrawGeneral(WholeSubimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                            F(args, 6), F(args, 7), F(args, 8), F(args, 9), F(args, 10), C(args, 11),
                            C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

void F_DrawSpriteStretched(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (const CSprite* sprite = AnySpriteArg(args, "draw_sprite_stretched"))
        sprite->DrawStretched(WholeSubimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                              kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (const CSprite* sprite = AnySpriteArg(args, "draw_sprite_stretched_ext"))
        sprite->DrawStretched(WholeSubimage(self, args), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                              C(args, 6), F(args, 7));
}

void DrawTiled(QXObjectBase* self, Args args, const char* form, float xscale, float yscale, uint32_t colour,
               float alpha) {
    const CSprite* sprite = AnySpriteArg(args, form);
    const CRoom* room = Run_GetCurrentRoom();
    if (sprite == nullptr || room == nullptr) return;
    sprite->DrawTiled(WholeSubimage(self, args), F(args, 2), F(args, 3), xscale, yscale, true, true, 0, 0,
                      static_cast<float>(room->width), static_cast<float>(room->height), colour, alpha);
}

void F_DrawSpriteTiled(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    DrawTiled(self, args, "draw_sprite_tiled", 1, 1, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    DrawTiled(self, args, "draw_sprite_tiled_ext", F(args, 4), F(args, 5), C(args, 6), F(args, 7));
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
