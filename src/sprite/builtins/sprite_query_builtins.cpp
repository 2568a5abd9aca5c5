// The sprite built-ins that read and set a sprite's properties: existence and name, frame count,
// size, origin, bounding box, playback speed, and collision masks.
#include "sprite/builtins/sprite_builtins.h"

#include "base/console/console.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "sequence/tracks/sequence.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

CSprite* SpriteArg(const RValue* args) {
    return Sprite_Get(Arg_GetInt32(args, 0));
}

void Number(RValue* result, double number) {
    RValue_ReplaceWithReal(result, number);
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Number(result, Sprite_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_GetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_Free(result);
    RValue_SetString(result, Sprite_GetName(Arg_GetInt32(args, 0)));
}

void F_GetNumber(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = SpriteArg(args);
    Number(result, sprite == nullptr ? -1 : sprite->kind == SPRITE_SKELETON ? kSkeletonFrameCount : sprite->frameCount);
}

// The getters that answer one field, -1 for a missing sprite.
template <typename T, T CSprite::*Field> void F_Field(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = SpriteArg(args);
    Number(result, sprite != nullptr ? static_cast<double>(sprite->*Field) : -1);
}

// The sprite, or null after "Sprite id %d not found" on the debug console.
CSprite* FoundSprite(const RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) DebugConsole().Output("Sprite id %d not found\n", index);
    return sprite;
}

// The sequence that drives the sprite's frames, or null.
CSequence* SequenceOf(const CSprite* sprite) {
    QXObjectBase* object = sprite->sequence;
    return object != nullptr && object->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object)
                                                                            : nullptr;
}

// A sprite with a sequence plays at the sequence's speed.
void F_GetSpeed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return Number(result, -1);
    const CSequence* sequence = SequenceOf(sprite);
    Number(result, sequence != nullptr ? sequence->playbackSpeed : sprite->playbackSpeed);
}

void F_GetSpeedType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return Number(result, -1);
    const CSequence* sequence = SequenceOf(sprite);
    Number(result, sequence != nullptr ? sequence->playbackSpeedType : sprite->playbackSpeedType);
}

void F_SetSpeed(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return;
    sprite->playbackSpeed = Arg_GetFloat(args, 1);
    sprite->playbackSpeedType = Arg_GetInt32(args, 2);
    if (CSequence* sequence = SequenceOf(sprite)) {
        sequence->playbackSpeed = sprite->playbackSpeed;
        sequence->playbackSpeedType = sprite->playbackSpeedType;
    }
}

void F_SetOffset(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    sprite->xOrigin = Arg_GetInt32(args, 1);
    sprite->yOrigin = Arg_GetInt32(args, 2);
    sprite->SetOrigin();
    Sprite_MarkInstancesBBoxDirty(Arg_GetInt32(args, 0));
}

void F_SetBBoxMode(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    sprite->SetBBoxMode(Arg_GetInt32(args, 1));
    Sprite_MarkInstancesBBoxDirty(Arg_GetInt32(args, 0));
}

void F_SetBBox(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    sprite->SetBBox({Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)});
    Sprite_MarkInstancesBBoxDirty(Arg_GetInt32(args, 0));
}

void F_CollisionMask(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    if (sprite->kind != SPRITE_BITMAP) {
        Code_RaiseError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const int32_t kind = Arg_GetInt32(args, 7);
    sprite->preciseFlag = kind != SPRITE_MASK_RECTANGLE ? 1 : 0;
    sprite->CollisionMask(Arg_GetInt32(args, 1) > 0, Arg_GetInt32(args, 2),
                          {Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6)},
                          kind, Arg_GetInt32(args, 8));
}

void F_SetAlphaFromSprite(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CSprite* sprite = SpriteArg(args);
    const CSprite* source = Sprite_Get(Arg_GetInt32(args, 1));
    if (sprite == nullptr || source == nullptr) return;
    if (sprite->kind != SPRITE_BITMAP) {
        Code_RaiseError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                        "vector sprite");
        return;
    }
    if (source->kind != SPRITE_BITMAP) {
        Code_RaiseError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
        return;
    }
    sprite->SetAlphaFromSprite(source);
}

} // namespace

void SpriteQuery_InitFunctions() {
    Function_Add("sprite_exists", F_Exists, 1);
    Function_Add("sprite_get_name", F_GetName, 1);
    Function_Add("sprite_get_number", F_GetNumber, 1);
    Function_Add("sprite_get_width", F_Field<int32_t, &CSprite::width>, 1);
    Function_Add("sprite_get_height", F_Field<int32_t, &CSprite::height>, 1);
    Function_Add("sprite_get_xoffset", F_Field<int32_t, &CSprite::xOrigin>, 1);
    Function_Add("sprite_get_yoffset", F_Field<int32_t, &CSprite::yOrigin>, 1);
    Function_Add("sprite_get_bbox_mode", F_Field<int32_t, &CSprite::bboxMode>, 1);
    Function_Add("sprite_get_bbox_left", F_Field<float, &CSprite::bboxLeft>, 1);
    Function_Add("sprite_get_bbox_right", F_Field<float, &CSprite::bboxRight>, 1);
    Function_Add("sprite_get_bbox_top", F_Field<float, &CSprite::bboxTop>, 1);
    Function_Add("sprite_get_bbox_bottom", F_Field<float, &CSprite::bboxBottom>, 1);
    Function_Add("sprite_get_speed", F_GetSpeed, 1);
    Function_Add("sprite_get_speed_type", F_GetSpeedType, 1);
    Function_Add("sprite_set_speed", F_SetSpeed, 3);
    Function_Add("sprite_set_offset", F_SetOffset, 3);
    Function_Add("sprite_set_bbox_mode", F_SetBBoxMode, 2);
    Function_Add("sprite_set_bbox", F_SetBBox, 5);
    Function_Add("sprite_collision_mask", F_CollisionMask, 9);
    Function_Add("sprite_set_alpha_from_sprite", F_SetAlphaFromSprite, 2);
}
