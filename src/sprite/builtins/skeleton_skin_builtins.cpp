// The skeleton_skin_* and skeleton_attachment_* built-ins: self's skin and the attachments of its
// slots, and custom attachments made from bitmap sprite frames. Self's record and the sprites are taken
// after the arguments are read: reading a struct argument runs script code, which may change self's
// sprite or delete sprites.
#include "sprite/builtins/skeleton_builtins.h"

#include "base/console/console.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "sprite/builtins/skeleton_builtin_support.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <vector>

namespace {

void F_SkinSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // Without a record the argument is not converted, so no script code runs for it.
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    // A skin object is used directly. Any other value, including an object for which
    // SkeletonSkin_FromObject gives null, is read as a skin name.
    CSkeletonSkin* skin = RValue_GetKind(&args[0]) == RVK_OBJECT ? SkeletonSkin_FromObject(args[0].obj) : nullptr;
    const char* name = skin == nullptr ? Arg_GetString(args, 0) : nullptr;
    // Taken again because reading the name may have changed self's sprite.
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    if (skin != nullptr) {
        // Only the object form can fail at this point; the name form goes on to answer 1 whatever
        // the name.
        if (!record->SetSkin(skin)) return SkeletonBuiltin_Number(result, -1);
    } else {
        record->ApplySkin(name);
    }
    SkeletonBuiltin_Number(result, 1);
}

void F_SkinGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    SkeletonBuiltin_String(result, record != nullptr ? record->GetSkinName() : "");
}

void F_SkinCreate(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Undefined(result);
    const char* name = Arg_GetString(args, 0);
    // The array is required as it is, with no conversion. This error and the one for a bad element
    // return without writing result.
    if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
        Code_RaiseError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array",
                        RValue_KindName(&args[1]));
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    std::vector<const char*> names;
    // A null array counts as empty, so CreateSkin gets a count of 0.
    for (int32_t i = 0; array != nullptr && i < array->length; ++i) {
        const RValue* element = &array->items[i];
        // Elements must already be strings. Since none is converted, no script code runs in this
        // loop, and the pointers gathered so far stay usable.
        if (RValue_GetKind(element) != RVK_STRING) {
            Code_RaiseError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String",
                            i, RValue_KindName(element));
            return;
        }
        // Only the pointer is kept, so the array's strings must outlive the CreateSkin call.
        names.push_back(RValue_StringOrEmpty(element));
    }
    // Reading the skin's name may have run script code, so the record is fetched only now.
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Undefined(result);
    CSkeletonSkin* skin = record->CreateSkin(name, names.data(), static_cast<int32_t>(names.size()));
    // The fields are set by hand below, so the old value must be released first or its reference
    // would be lost.
    RValue_Free(result);
    result->obj = skin;
    result->flags = 0;
    result->kind = RVK_OBJECT;
}

void F_AttachmentSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const char* slot = Arg_GetString(args, 0);
    // The kind of argument 1 picks the form: a string names an attachment, and anything else is
    // converted to a sprite index.
    const bool named = RValue_GetKind(&args[1]) == RVK_STRING;
    const char* attachment = named ? Arg_GetString(args, 1) : nullptr;
    const int32_t spriteIndex = named ? -1 : Arg_GetInt32(args, 1);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    if (named) {
        record->SetAttachment(slot, attachment, false);
        return SkeletonBuiltin_Number(result, 1);
    }
    const CSprite* sprite = Sprite_Get(spriteIndex);
    // An index with no sprite is not an error: the slot is given a null attachment name and the
    // result is still 1.
    if (sprite == nullptr) {
        record->SetAttachment(slot, nullptr, false);
        return SkeletonBuiltin_Number(result, 1);
    }
    const char* name = sprite->name != nullptr ? sprite->name : "";
    // The sprite's name doubles as the attachment's name. The first use of a sprite makes the
    // attachment from frame 0, with the sprite's origin as x and y, scale 1 and rotation 0. A
    // later use that finds the name skips the making and only sets it on the slot.
    if (!record->AttachmentExists(slot, name, false))
        record->CreateAttachment(name, sprite, 0, static_cast<float>(sprite->xOrigin), static_cast<float>(sprite->yOrigin),
                                 1, 1, 0, 0xFFFFFFFF, 1, false);
    record->SetAttachment(slot, name, false);
    SkeletonBuiltin_Number(result, 1);
}

void F_AttachmentGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const char* name = nullptr;
    CSkeletonInstance* record = SkeletonBuiltin_SelfAfterName(self, args, &name);
    // The name is still null when there is no record, so it is used only on the record's branch.
    SkeletonBuiltin_String(result, record != nullptr ? record->GetAttachmentName(name) : "");
}

void F_AttachmentExists(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const char* name = nullptr;
    CSkeletonInstance* record = SkeletonBuiltin_SelfAfterName(self, args, &name);
    // Self without a skeleton gives undefined, which a script can tell apart from false for a
    // missing attachment.
    if (record == nullptr) return SkeletonBuiltin_Undefined(result);
    SkeletonBuiltin_Bool(result, record->AttachmentExists(nullptr, name, true));
}

// The create and replace forms: name, sprite, frame, x, y, x scale, y scale, rotation and, with colour,
// colour and alpha.
template <bool WithColour, bool Replace>
void F_AttachmentCreate(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const char* name = Arg_GetString(args, 0);
    const int32_t spriteIndex = Arg_GetInt32(args, 1);
    const int32_t frame = Arg_GetInt32(args, 2);
    // An early way out before the other conversions. The sprite pointer is not kept, because those
    // conversions may delete the sprite.
    if (Sprite_Get(spriteIndex) == nullptr || frame < 0) return SkeletonBuiltin_Number(result, -1);
    const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4), xscale = Arg_GetFloat(args, 5),
                yscale = Arg_GetFloat(args, 6), rotation = Arg_GetFloat(args, 7);
    // The forms without colour are registered with 8 arguments, so args[8] and args[9] must not be
    // read there.
    const uint32_t colour = WithColour ? Arg_GetUint32(args, 8) : 0xFFFFFFFF;
    const float alpha = WithColour ? Arg_GetFloat(args, 9) : 1.0f;
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    const CSprite* sprite = Sprite_Get(spriteIndex);
    // Both are tested again: converting arguments 3 to 9 may have taken away self's record or the
    // sprite.
    if (record == nullptr || sprite == nullptr) return SkeletonBuiltin_Number(result, -1);
    // Tested on the sprite as it is after the last conversion. A skeleton sprite, for example, is
    // refused here with a console message and -1.
    if (sprite->kind != SPRITE_BITMAP) {
        ReleaseConsole().Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                                sprite->name != nullptr ? sprite->name : "");
        return SkeletonBuiltin_Number(result, -1);
    }
    // Replace is the only difference between the create and replace forms.
    record->CreateAttachment(name, sprite, frame, x, y, xscale, yscale, rotation, colour, alpha, Replace);
    SkeletonBuiltin_Number(result, 1);
}

void F_AttachmentDestroy(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // Set first, so the result is undefined on each path; a name that could not be destroyed is
    // only reported on the console.
    SkeletonBuiltin_Undefined(result);
    const char* name = nullptr;
    CSkeletonInstance* record = SkeletonBuiltin_SelfAfterName(self, args, &name);
    if (record == nullptr) return;
    if (!record->DestroyAttachment(name))
        DebugConsole().Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name);
}

} // namespace

void SkeletonSkin_InitFunctions() {
    Function_Add("skeleton_skin_set", F_SkinSet, 2);
    Function_Add("skeleton_skin_get", F_SkinGet, 2);
    Function_Add("skeleton_skin_create", F_SkinCreate, 2);
    Function_Add("skeleton_attachment_set", F_AttachmentSet, 2);
    Function_Add("skeleton_attachment_get", F_AttachmentGet, 2);
    // The flags are colour, then replace. The two spellings of colour share one body, so six names
    // need four versions, and the argument count must match the colour flag: 8 without, 10 with.
    Function_Add("skeleton_attachment_create", F_AttachmentCreate<false, false>, 8);
    Function_Add("skeleton_attachment_create_colour", F_AttachmentCreate<true, false>, 10);
    Function_Add("skeleton_attachment_create_color", F_AttachmentCreate<true, false>, 10);
    Function_Add("skeleton_attachment_replace", F_AttachmentCreate<false, true>, 8);
    Function_Add("skeleton_attachment_replace_colour", F_AttachmentCreate<true, true>, 10);
    Function_Add("skeleton_attachment_replace_color", F_AttachmentCreate<true, true>, 10);
    Function_Add("skeleton_attachment_destroy", F_AttachmentDestroy, 1);
    Function_Add("skeleton_attachment_exists", F_AttachmentExists, 1);
}
