// draw_skeleton, draw_skeleton_time, draw_skeleton_instance and draw_skeleton_collision. The sprite, and
// the instance with its record, are taken after the arguments are read: reading a struct argument runs
// script code, which may delete the sprite, destroy the instance or change its sprite.
#include "sprite/builtins/skeleton_builtins.h"

#include "base/console/console.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "sprite/builtins/skeleton_builtin_support.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/sprite.h"

namespace {

// Argument 0 is the instance and 1 to 10 are what Read takes. The registration and the check in
// the body share this value.
constexpr int32_t kDrawInstanceArguments = 11;

// The arguments after the sprite or instance: animation, skin (for the forms with a skin), then frame or
// time, x, y, x scale, y scale, rotation, colour and alpha.
struct DrawArguments {
    // Both names are null when the argument is not a string.
    const char* animation;
    const char* skin;
    // For draw_skeleton_time the frame field carries the time.
    float frame, x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};

DrawArguments Read(const RValue* args) {
    // The values fill the fields by position, so this order must match the struct. A braced list
    // is evaluated left to right, so arguments 1 to 10 are converted in that order, along with any
    // script code they run.
    return {SkeletonBuiltin_OptionalName(args, 1), SkeletonBuiltin_OptionalName(args, 2), Arg_GetFloat(args, 3),
            Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
            Arg_GetFloat(args, 8), Arg_GetUint32(args, 9), Arg_GetFloat(args, 10)};
}

// The skeleton sprite of the index, or null.
const CSprite* SkeletonSprite(int32_t index) {
    const CSprite* sprite = SkeletonBuiltin_Sprite(index);
    // The kind alone is not enough: the draw calls are handed sprite->skeleton, so a sprite
    // without it counts as no skeleton sprite. The pointer holds only until script code next runs.
    return sprite != nullptr && sprite->skeleton != nullptr ? sprite : nullptr;
}

void F_DrawSkeleton(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // Set before anything can return, so the result is -1 whether or not something is drawn.
    SkeletonBuiltin_Number(result, -1);
    const int32_t index = Arg_GetInt32(args, 0);
    // A first test only: for a wrong index the other arguments are not converted. Its pointer is
    // dropped because Read may delete the sprite.
    if (SkeletonSprite(index) == nullptr) return;
    const DrawArguments a = Read(args);
    const CSprite* sprite = SkeletonSprite(index);
    if (sprite == nullptr) return;
    // Self is passed on only when it shows the very sprite being drawn. If self's sprite_index is
    // 5, drawing sprite 5 passes self, while drawing sprite 7 passes null. This is tested after
    // Read, which may change self's sprite.
    QXObjectBase* instance = self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE &&
                                     static_cast<CInstance*>(self)->sprite_index == index
                                 ? self
                                 : nullptr;
    // Lives to the end of the function, so it covers the whole DrawFull call.
    SkeletonCurrentScope current(instance);
    CSkeletonInstance::DrawFull(sprite->skeleton, a.animation, a.skin, a.frame, a.x, a.y, a.xscale, a.yscale, a.angle,
                                a.colour, a.alpha, instance);
}

void F_DrawSkeletonTime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    const int32_t index = Arg_GetInt32(args, 0);
    if (SkeletonSprite(index) == nullptr) return;
    const DrawArguments a = Read(args);
    // Found again by index, as in F_DrawSkeleton; self plays no part in this form.
    const CSprite* sprite = SkeletonSprite(index);
    if (sprite == nullptr) return;
    CSkeletonInstance::DrawTime(sprite->skeleton, a.animation, a.skin, a.frame, a.x, a.y, a.xscale, a.yscale, a.angle,
                                a.colour, a.alpha);
}

void F_DrawSkeletonInstance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    // Tested before any argument is touched, because Read goes up to args[10].
    if (argc != kDrawInstanceArguments) {
        Code_RaiseError("Invalid number of arguments to draw_skeleton_instance() - should be %d arguments",
                        kDrawInstanceArguments);
        return;
    }
    // Every argument is read before the instance is found: a conversion may destroy it.
    const int32_t id = Arg_GetInt32(args, 0);
    const DrawArguments a = Read(args);
    // A negative id is never passed to Find; it ends in the same console message as an id that
    // finds nothing.
    CInstance* instance = id >= 0 ? CInstance::Find(id) : nullptr;
    if (instance == nullptr) {
        DebugConsole().Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* record = instance->GetSkeletonInstance();
    if (record == nullptr) {
        DebugConsole().Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The skeleton comes from the instance's current sprite, while animation, skin, position and
    // the rest come from the arguments. DrawInstance needs both the record and this sprite's
    // skeleton.
    const CSprite* sprite = SkeletonSprite(instance->sprite_index);
    if (sprite == nullptr) return;
    CSkeletonInstance::DrawInstance(sprite->skeleton, record, a.animation, a.skin, a.frame, a.x, a.y, a.xscale,
                                    a.yscale, a.angle, a.colour, a.alpha);
}

void F_DrawSkeletonCollision(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    const int32_t index = Arg_GetInt32(args, 0);
    if (SkeletonSprite(index) == nullptr) return;
    // This form has no skin and no alpha, so Read does not fit: the frame is argument 2 instead of
    // 3, and the colour is argument 8, the last of nine.
    const char* animation = SkeletonBuiltin_OptionalName(args, 1);
    const float frame = Arg_GetFloat(args, 2), x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4),
                xscale = Arg_GetFloat(args, 5), yscale = Arg_GetFloat(args, 6), angle = Arg_GetFloat(args, 7);
    const uint32_t colour = Arg_GetUint32(args, 8);
    // Taken again after the last conversion, since both the skeleton and the sprite itself are
    // passed to DrawCollision.
    const CSprite* sprite = SkeletonSprite(index);
    if (sprite == nullptr) return;
    CSkeletonInstance::DrawCollision(sprite->skeleton, animation, frame, x, y, xscale, yscale, angle, colour, sprite);
}

} // namespace

void SkeletonDraw_InitFunctions() {
    Function_Add("draw_skeleton", F_DrawSkeleton, 11);
    Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11);
    Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, kDrawInstanceArguments);
    Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9);
}
