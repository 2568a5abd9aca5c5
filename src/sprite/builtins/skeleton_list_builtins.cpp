// The built-ins that list a skeleton sprite's data into ds lists, the bounds queries of self's
// skeleton, and the slot search under a point. The list fillers run under DsMutex, which extension
// threads hold while they grow the list table or change a list; the arguments are read (a struct's
// conversion runs script code) and the slot search's events run before the lock is taken and the
// list is looked up. Each fills its list all or nothing (SkeletonListFill).
#include "sprite/builtins/skeleton_builtins.h"

#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "sprite/builtins/skeleton_builtin_support.h"
#include "sprite/builtins/skeleton_list_fill.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"

#include <cmath>

namespace {

// The skeleton data of the sprite and the list; null after the script error. Called under DsMutex with
// the arguments already read.
const SkSkeletonData* DataAndList(int32_t spriteIndex, int32_t listIndex, const char* notSkeleton, CDS_List** list) {
    const CSprite* sprite = SkeletonBuiltin_Sprite(spriteIndex);
    if (sprite == nullptr || sprite->skeleton == nullptr || sprite->skeleton->data == nullptr) {
        Code_RaiseError("%s", notSkeleton);
        return nullptr;
    }
    *list = DS_GetList(listIndex);
    return *list != nullptr ? sprite->skeleton->data : nullptr;
}

// A list filler: the sprite and list arguments read, then fill(data, list) under DsMutex.
template <typename Fill> void FillList(const RValue* args, const char* notSkeleton, Fill&& fill) {
    const int32_t spriteIndex = Arg_GetInt32(args, 0), listIndex = Arg_GetInt32(args, 1);
    DsMutexLock lock;
    CDS_List* list = nullptr;
    if (const SkSkeletonData* data = DataAndList(spriteIndex, listIndex, notSkeleton, &list)) fill(data, list);
}

template <typename T> void AppendNames(CDS_List* list, const SkVector<T*>& items) {
    SkeletonListFill fill(static_cast<int32_t>(items.size()));
    for (const T* item : items)
        fill.AddText(item->name.c_str());
    fill.AppendTo(list);
}

void F_AnimationList(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FillList(args, "skeleton_animation_list: Sprite is not a Skeleton",
             [](const SkSkeletonData* data, CDS_List* list) { AppendNames(list, data->animations); });
    SkeletonBuiltin_Number(result, -1);
}

void F_SkinList(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FillList(args, "skeleton_skin_list: Sprite is not a Skeleton",
             [](const SkSkeletonData* data, CDS_List* list) { AppendNames(list, data->skins); });
    SkeletonBuiltin_Number(result, -1);
}

void F_BoneList(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FillList(args, "skeleton_bone_list: Sprite is not a Skeleton",
             [](const SkSkeletonData* data, CDS_List* list) { AppendNames(list, data->bones); });
    SkeletonBuiltin_Number(result, -1);
}

void F_SlotList(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FillList(args, "skeleton_slot_list: Sprite is not a Skeleton",
             [](const SkSkeletonData* data, CDS_List* list) { AppendNames(list, data->slots); });
    SkeletonBuiltin_Number(result, -1);
}

// The maps of the slots' data into the list; false, the list as it was, when memory refused them.
bool AppendSlotMaps(CDS_List* list, const SkVector<SkSlotData*>& slots) {
    SkeletonListFill fill(static_cast<int32_t>(slots.size()));
    for (const SkSlotData* slot : slots)
        fill.AddSlotMap(slot->name.c_str(), slot->bone->name.c_str(), slot->attachmentName.c_str());
    return fill.AppendTo(list);
}

// The slot maps' result: 1, or -1 when memory refused them.
void F_SlotData(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Number(result, 1);
    FillList(args, "skeleton_slot_map: Sprite is not a Skeleton", [result](const SkSkeletonData* data, CDS_List* list) {
        if (!AppendSlotMaps(list, data->slots)) SkeletonBuiltin_Number(result, -1);
    });
}

void F_SlotDataInstance(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t listIndex = Arg_GetInt32(args, 0);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr || record->skeleton == nullptr) return SkeletonBuiltin_Number(result, -1);
    DsMutexLock lock;
    CDS_List* list = DS_GetList(listIndex);
    if (list == nullptr) return;
    SkeletonListFill fill(static_cast<int32_t>(record->skeleton->slots.size()));
    for (const SkSlot* slot : record->skeleton->slots)
        fill.AddSlotMap(slot->data->name.c_str(), slot->bone->data->name.c_str(),
                        slot->attachment != nullptr ? slot->attachment->name.c_str() : nullptr);
    SkeletonBuiltin_Number(result, fill.AppendTo(list) ? 1 : -1);
}

void F_GetMinMax(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    SkeletonBoundsRect box;
    if (record == nullptr || !record->GetMinMax(&box)) box = {};
    const double numbers[4] = {box.left, box.top, box.right, box.bottom};
    SkeletonBuiltin_NumberArray(result, numbers, 4);
}

void F_GetNumBounds(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    SkeletonBuiltin_Number(result, record != nullptr ? record->GetNumBounds() : 0);
}

void F_GetBounds(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = SkeletonBuiltin_Self(self) != nullptr ? Arg_GetInt32(args, 0) : 0;
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    const char* name = "";
    SkVector<float> points;
    const bool found = record != nullptr && record->GetBounds(index, &name, &points);
    const int32_t count = found ? static_cast<int32_t>(points.size() / 2) : 0;
    SkeletonBuiltin_NumberArray(result, nullptr, 0);
    // Released also when the refusal of the array's growth raises.
    HeldValue element;
    // The last point first (else the name): that write sizes the array, and a refused one leaves the
    // array empty; the writes after it land inside.
    bool written = true;
    for (size_t i = points.size(); written && i-- > 0;) {
        RValue_SetReal(&element.value, points[i]);
        written = SkeletonBuiltin_Append(result, element.value, static_cast<int32_t>(2 + i));
    }
    RValue_SetString(&element.value, found ? name : "");
    if (!written || !SkeletonBuiltin_Append(result, element.value, 1)) return;
    RValue_FreeAndSetUndefined(&element.value);
    RValue_SetReal(&element.value, count);
    (void)SkeletonBuiltin_Append(result, element.value, 0); // inside the length the writes above made
}

// The slots of self's skeleton under the point, topmost first, into the list; the result is undefined.
// The search runs self's Other event 58, which may destroy the list or reach the ds lock: the list is
// looked up by its id only afterwards, under the lock.
void F_FindSlot(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    SkeletonBuiltin_Undefined(result);
    if (self == nullptr || self->objectKind != OBJECT_KIND_INSTANCE) return;
    auto* instance = static_cast<CInstance*>(self);
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1);
    const int32_t listIndex = Arg_GetInt32(args, 2);
    const CSprite* sprite = SkeletonBuiltin_Sprite(instance->sprite_index);
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    {
        DsMutexLock lock;
        if (DS_GetList(listIndex) == nullptr) return;
    }
    const float frames = instance->GetImageNumber();
    const float frame = static_cast<float>(Skeleton_Wrap(instance->image_index, frames));
    SkVector<SkString> names;
    CSkeletonInstance::FindSlot(sprite->skeleton, instance, nullptr, nullptr, frame, instance->x, instance->y,
                                instance->image_xscale, instance->image_yscale, instance->image_angle, px, py, &names);
    DsMutexLock lock;
    CDS_List* list = DS_GetList(listIndex); // raises the id error when the event destroyed it
    if (list == nullptr) return;
    SkeletonListFill fill(static_cast<int32_t>(names.size()));
    for (const SkString& name : names)
        fill.AddText(name.c_str());
    fill.AppendTo(list, true);
}

} // namespace

void SkeletonList_InitFunctions() {
    Function_Add("skeleton_animation_list", F_AnimationList, 2);
    Function_Add("skeleton_skin_list", F_SkinList, 2);
    Function_Add("skeleton_bone_list", F_BoneList, 2);
    Function_Add("skeleton_slot_list", F_SlotList, 2);
    Function_Add("skeleton_slot_data", F_SlotData, 2);
    Function_Add("skeleton_slot_data_instance", F_SlotDataInstance, 1);
    Function_Add("skeleton_get_minmax", F_GetMinMax, 0);
    Function_Add("skeleton_get_num_bounds", F_GetNumBounds, 0);
    Function_Add("skeleton_get_bounds", F_GetBounds, 1);
    Function_Add("skeleton_find_slot", F_FindSlot, 3);
}
