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

// The setters read their arguments first to last into locals, then find the sprite: the first bad argument
// is the one reported, and a conversion that runs script code (which may delete sprites) runs before the
// sprite is found.
CSprite* SpriteArg(const RValue* args) {
    // The index is converted before the lookup. Null means no sprite has that index, and the
    // getters below turn it into -1.
    return Sprite_Get(Arg_GetInt32(args, 0));
}

void Number(RValue* result, double number) {
    RValue_ReplaceWithReal(result, number);
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Number(result, Sprite_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_GetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Whatever result held before is released first, since the string then takes its place.
    RValue_Free(result);
    RValue_SetString(result, Sprite_GetName(Arg_GetInt32(args, 0)));
}

void F_GetNumber(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = SpriteArg(args);
    // A skeleton sprite answers the fixed kSkeletonFrameCount whatever its own frameCount holds;
    // the missing sprite is tested first so that kind is never read through null.
    Number(result, sprite == nullptr ? -1 : sprite->kind == SPRITE_SKELETON ? kSkeletonFrameCount : sprite->frameCount);
}

// The getters that answer one field, -1 for a missing sprite.
template <typename T, T CSprite::*Field> void F_Field(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = SpriteArg(args);
    // Field is a template argument, so each property gets its own plain function that Function_Add
    // can take. Both the int32_t and the float fields widen to double without loss. A script can't
    // tell a missing sprite from a field that really holds -1, such as an origin of -1.
    Number(result, sprite != nullptr ? static_cast<double>(sprite->*Field) : -1);
}

// The sprite, or null after "Sprite id %d not found" on the debug console.
CSprite* FoundSprite(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) DebugConsole().Output("Sprite id %d not found\n", index);
    return sprite;
}

// The sequence that drives the sprite's frames, or null.
CSequence* SequenceOf(const CSprite* sprite) {
    QXObjectBase* object = sprite->sequence;
    // The sprite holds its sequence as a plain object pointer, and static_cast checks nothing at
    // run time, so the kind has to be compared before the cast. An object of another kind counts
    // as no sequence.
    return object != nullptr && object->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object)
                                                                            : nullptr;
}

// A sprite with a sequence plays at the sequence's speed.
void F_GetSpeed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The speed built-ins look the sprite up through FoundSprite, so a bad id leaves a console
    // line as well as the -1; the other getters answer -1 silently.
    const CSprite* sprite = FoundSprite(Arg_GetInt32(args, 0));
    if (sprite == nullptr) return Number(result, -1);
    const CSequence* sequence = SequenceOf(sprite);
    Number(result, sequence != nullptr ? sequence->playbackSpeed : sprite->playbackSpeed);
}

void F_GetSpeedType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = FoundSprite(Arg_GetInt32(args, 0));
    if (sprite == nullptr) return Number(result, -1);
    // This is the same choice as in F_GetSpeed, so the type answered here belongs to the speed
    // answered there. The two must keep reading from the same place.
    const CSequence* sequence = SequenceOf(sprite);
    Number(result, sequence != nullptr ? sequence->playbackSpeedType : sprite->playbackSpeedType);
}

void F_SetSpeed(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const float speed = Arg_GetFloat(args, 1);
    const int32_t speedType = Arg_GetInt32(args, 2);
    CSprite* sprite = FoundSprite(index);
    if (sprite == nullptr) return;
    // The sprite's own pair is written even when a sequence overrides it, so the two hold equal
    // values after the call.
    sprite->playbackSpeed = speed;
    sprite->playbackSpeedType = speedType;
    // The getters prefer the sequence's values. Without this copy, sprite_get_speed would go on
    // answering the old speed for a sprite that has a sequence.
    if (CSequence* sequence = SequenceOf(sprite)) {
        sequence->playbackSpeed = sprite->playbackSpeed;
        sequence->playbackSpeedType = sprite->playbackSpeedType;
    }
}

void F_SetOffset(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Declarators of one declaration are initialised left to right, each finished before the next
    // begins, so this keeps the first-to-last reading. The same three calls written as arguments
    // of one function call would have no fixed order.
    const int32_t index = Arg_GetInt32(args, 0), x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    sprite->xOrigin = x;
    sprite->yOrigin = y;
    // SetOrigin takes no arguments, so both fields must hold the new origin before it is called.
    sprite->SetOrigin();
    // Marking comes after the change and goes by index. It is skipped for a missing sprite because
    // of the return above.
    Sprite_MarkInstancesBBoxDirty(index);
}

void F_SetBBoxMode(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), mode = Arg_GetInt32(args, 1);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    // The mode is passed on as the script gave it; no range is checked here.
    sprite->SetBBoxMode(mode);
    Sprite_MarkInstancesBBoxDirty(index);
}

void F_SetBBox(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // Script order is left, top, right, bottom, and the braced list below keeps it. The getters
    // are registered in another order (left, right, top, bottom), so the edges are easy to swap by
    // mistake.
    const float left = Arg_GetFloat(args, 1), top = Arg_GetFloat(args, 2), right = Arg_GetFloat(args, 3),
                bottom = Arg_GetFloat(args, 4);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    sprite->SetBBox({left, top, right, bottom});
    Sprite_MarkInstancesBBoxDirty(index);
}

void F_CollisionMask(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // Only values above zero ask for separate masks: 1 gives true, while 0 and -1 both give false.
    const bool separate = Arg_GetInt32(args, 1) > 0;
    const int32_t mode = Arg_GetInt32(args, 2);
    const float left = Arg_GetFloat(args, 3), top = Arg_GetFloat(args, 4), right = Arg_GetFloat(args, 5),
                bottom = Arg_GetFloat(args, 6);
    const int32_t kind = Arg_GetInt32(args, 7), tolerance = Arg_GetInt32(args, 8);
    CSprite* sprite = Sprite_Get(index);
    // This test comes before the kind test, so a missing sprite or one without frames ends the
    // call silently, even when its kind would have raised the error below.
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    // Only SPRITE_BITMAP passes, so skeleton sprites get this error too, not just vector ones. The
    // return keeps the mask code from running on them should Code_RaiseError come back.
    if (sprite->kind != SPRITE_BITMAP) {
        Code_RaiseError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    // The precise flag follows the masks: a sprite whose new masks memory refused keeps both.
    if (sprite->CollisionMask(separate, mode, {left, top, right, bottom}, kind, tolerance))
        sprite->preciseFlag = kind != SPRITE_MASK_RECTANGLE ? 1 : 0;
}

void F_SetAlphaFromSprite(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), sourceIndex = Arg_GetInt32(args, 1);
    CSprite* sprite = Sprite_Get(index);
    const CSprite* source = Sprite_Get(sourceIndex);
    // Either sprite missing ends the call without a message. Both indices were converted before
    // the first lookup, so neither pointer can go stale through a conversion.
    if (sprite == nullptr || source == nullptr) return;
    // The sprite to change is tested before the source, so when neither is a bitmap the error
    // names the one to change.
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
    // Nothing above rules out the same index given twice, in which case source and sprite are one
    // object here.
    sprite->SetAlphaFromSprite(source);
}

} // namespace

void SpriteQuery_InitFunctions() {
    // The last number is the argument count, and it must agree with the highest index the function
    // reads, because these functions ignore the count they are passed. F_CollisionMask reads
    // arguments 0 to 8, so it is registered with 9.
    Function_Add("sprite_exists", F_Exists, 1);
    Function_Add("sprite_get_name", F_GetName, 1);
    Function_Add("sprite_get_number", F_GetNumber, 1);
    // The type named here must be the field's exact type or the template won't compile: int32_t
    // for the size, origin and box mode, float for the four box edges.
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
