// draw_skeleton, draw_skeleton_time, draw_skeleton_instance and draw_skeleton_collision.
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

constexpr int32_t kDrawInstanceArguments = 11;

// The arguments after the sprite or instance: animation, skin (for the forms with a skin), then frame or
// time, x, y, x scale, y scale, rotation, colour and alpha.
struct DrawArguments {
    const char* animation;
    const char* skin;
    float frame, x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};

DrawArguments Read(const RValue* args) {
    return {SkeletonBuiltin_OptionalName(args, 1), SkeletonBuiltin_OptionalName(args, 2), Arg_GetFloat(args, 3),
            Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
            Arg_GetFloat(args, 8), Arg_GetUint32(args, 9), Arg_GetFloat(args, 10)};
}

void F_DrawSkeleton(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    const int32_t index = Arg_GetInt32(args, 0);
    const CSprite* sprite = SkeletonBuiltin_Sprite(index);
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    const DrawArguments a = Read(args);
    QXObjectBase* instance = self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE &&
                                     static_cast<CInstance*>(self)->sprite_index == index
                                 ? self
                                 : nullptr;
    SkeletonCurrentScope current(instance);
    CSkeletonInstance::DrawFull(sprite->skeleton, a.animation, a.skin, a.frame, a.x, a.y, a.xscale, a.yscale, a.angle,
                                a.colour, a.alpha, instance);
}

void F_DrawSkeletonTime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    const CSprite* sprite = SkeletonBuiltin_Sprite(Arg_GetInt32(args, 0));
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    const DrawArguments a = Read(args);
    CSkeletonInstance::DrawTime(sprite->skeleton, a.animation, a.skin, a.frame, a.x, a.y, a.xscale, a.yscale, a.angle,
                                a.colour, a.alpha);
}

void F_DrawSkeletonInstance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    if (argc != kDrawInstanceArguments) {
        Code_RaiseError("Invalid number of arguments to draw_skeleton_instance() - should be %d arguments",
                        kDrawInstanceArguments);
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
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
    const CSprite* sprite = SkeletonBuiltin_Sprite(instance->sprite_index);
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    const DrawArguments a = Read(args);
    CSkeletonInstance::DrawInstance(sprite->skeleton, record, a.animation, a.skin, a.frame, a.x, a.y, a.xscale,
                                    a.yscale, a.angle, a.colour, a.alpha);
}

void F_DrawSkeletonCollision(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Number(result, -1);
    const CSprite* sprite = SkeletonBuiltin_Sprite(Arg_GetInt32(args, 0));
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    CSkeletonInstance::DrawCollision(sprite->skeleton, SkeletonBuiltin_OptionalName(args, 1), Arg_GetFloat(args, 2),
                                     Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                     Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetUint32(args, 8), sprite);
}

} // namespace

void SkeletonDraw_InitFunctions() {
    Function_Add("draw_skeleton", F_DrawSkeleton, 11);
    Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11);
    Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, kDrawInstanceArguments);
    Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9);
}
