// What the skeleton built-ins share: self's skeleton record, skeleton sprites from arguments, and the
// shapes of their results.
#pragma once

#include "platform/skeleton/skeleton_alloc.h"

#include <cstdint>

struct CSkeletonInstance;
struct CSkeletonSprite;
class CSprite;
class QXObjectBase;
struct RValue;

// Self's skeleton record (made when self's sprite is a skeleton sprite), or null. A built-in takes it
// after reading its arguments: reading a struct argument runs script code, which may change self's
// sprite (the record goes) or delete the sprite.
CSkeletonInstance* SkeletonBuiltin_Self(QXObjectBase* self);
// Self's record after the name argument 0 is read into *name; null, with the argument not read, when
// self has none.
CSkeletonInstance* SkeletonBuiltin_SelfAfterName(QXObjectBase* self, const RValue* args, const char** name);
// The sprite of an index when it is a skeleton sprite, or null.
CSprite* SkeletonBuiltin_Sprite(int32_t index);
// *result := a new string / number / bool / undefined.
void SkeletonBuiltin_String(RValue* result, const char* text);
void SkeletonBuiltin_Number(RValue* result, double number);
void SkeletonBuiltin_Bool(RValue* result, bool truth);
void SkeletonBuiltin_Undefined(RValue* result);
// *result := a new array of the numbers (empty when memory refused its length).
void SkeletonBuiltin_NumberArray(RValue* result, const double* numbers, int32_t count);
// Element index of the array in *result := element (the array grown to take it); false when the array
// refused the write (memory refused its growth).
[[nodiscard]] bool SkeletonBuiltin_Append(RValue* result, const RValue& element, int32_t index);
// The text of an optional name argument: null for a value that is not a string.
const char* SkeletonBuiltin_OptionalName(const RValue* args, int32_t index);
