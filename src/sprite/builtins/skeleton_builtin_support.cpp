/*
 * Shared steps for the skeleton built-ins: finding self's skeleton record or a skeleton sprite,
 * and writing results. Lookups answer null instead of raising an error, so each caller picks its
 * own failure result. Nothing is cached here, so a caller repeats the lookup after any step that
 * may run script code. The string, bool, undefined and array writers free the old value in *result
 * before storing the new one.
 */
#include "sprite/builtins/skeleton_builtin_support.h"

#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

CSkeletonInstance* SkeletonBuiltin_Self(QXObjectBase* self) {
    if (self == nullptr || self->objectKind != OBJECT_KIND_INSTANCE) return nullptr;
    return static_cast<CInstance*>(self)->GetSkeletonInstance();
}

CSkeletonInstance* SkeletonBuiltin_SelfAfterName(QXObjectBase* self, const RValue* args, const char** name) {
    if (SkeletonBuiltin_Self(self) == nullptr) return nullptr;
    *name = Arg_GetString(args, 0);
    // Looked up afresh, since converting argument 0 may have changed self's sprite.
    return SkeletonBuiltin_Self(self);
}

CSprite* SkeletonBuiltin_Sprite(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr && sprite->kind == SPRITE_SKELETON ? sprite : nullptr;
}

void SkeletonBuiltin_String(RValue* result, const char* text) {
    RValue_Free(result);
    RValue_SetString(result, text != nullptr ? text : "");
}

void SkeletonBuiltin_Number(RValue* result, double number) {
    RValue_ReplaceWithReal(result, number);
}

void SkeletonBuiltin_Bool(RValue* result, bool truth) {
    RValue_Free(result);
    RValue_SetBool(result, truth);
}

void SkeletonBuiltin_Undefined(RValue* result) {
    RValue_Free(result);
    RValue_SetUndefined(result);
}

void SkeletonBuiltin_NumberArray(RValue* result, const double* numbers, int32_t count) {
    RValue_Free(result);
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    // The last number first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    // With count 4 the writes go to 3, 2, 1, 0. With count 0 the loop is skipped, so numbers may
    // be null.
    for (int32_t i = count - 1; written && i >= 0; --i) {
        RValue element{};
        RValue_SetReal(&element, numbers[i]);
        written = RValue_ArraySetValue(result, &element, nullptr, i);
    }
}

bool SkeletonBuiltin_Append(RValue* result, const RValue& element, int32_t index) {
    return RValue_ArraySetValue(result, &element, nullptr, index);
}

const char* SkeletonBuiltin_OptionalName(const RValue* args, int32_t index) {
    // The kind is tested before any conversion, so a number or struct gives null, not its text.
    return RValue_GetKind(&args[index]) == RVK_STRING ? Arg_GetString(args, index) : nullptr;
}
