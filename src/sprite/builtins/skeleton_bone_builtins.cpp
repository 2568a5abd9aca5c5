// The skeleton_bone_*, skeleton_slot_colour_* and skeleton_collision_draw_set built-ins: bone setup
// data (shared by every instance of the sprite) and bone poses through ds maps, slot colours, and the
// collision display switch.
#include "sprite/builtins/skeleton_builtins.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "sprite/builtins/skeleton_builtin_support.h"
#include "sprite/skeleton/skeleton_instance.h"

#include <algorithm>
#include <cmath>

namespace {

bool FindNumber(const CDS_Map* map, const char* key, float* out) {
    RValue name{};
    RValue_SetString(&name, key);
    const DsPair* pair = map->Find(&name);
    RValue_Free(&name);
    if (pair == nullptr) return false;
    *out = static_cast<float>(RValue_ToReal(&pair->value));
    return true;
}

// Self's bone of the first argument and the map of the second, or false (result 0; -1 without skeleton).
bool BoneAndMap(RValue* result, QXObjectBase* self, RValue* args, SkBone** bone, CDS_Map** map) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr || record->skeleton == nullptr) {
        SkeletonBuiltin_Number(result, -1);
        return false;
    }
    *bone = SkSkeleton_FindBone(record->skeleton, Arg_GetString(args, 0));
    *map = DS_GetMap(Arg_GetInt32(args, 1));
    if (*bone == nullptr || *map == nullptr) {
        SkeletonBuiltin_Number(result, 0);
        return false;
    }
    return true;
}

void F_BoneDataGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!BoneAndMap(result, self, args, &bone, &map)) return;
    const SkBoneData* data = bone->data;
    {
        DsMutexLock lock;
        map->Clear();
        map->AddPair("length", data->length, nullptr);
        map->AddPair("x", data->x, nullptr);
        map->AddPair("y", data->y, nullptr);
        map->AddPair("angle", data->rotation, nullptr);
        map->AddPair("xscale", data->scaleX, nullptr);
        map->AddPair("yscale", data->scaleY, nullptr);
        map->AddPair("parent", 0, data->parent != nullptr ? data->parent->name.c_str() : "");
    }
    SkeletonBuiltin_Number(result, 1);
}

void F_BoneDataSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!BoneAndMap(result, self, args, &bone, &map)) return;
    SkBoneData* data = bone->data;
    FindNumber(map, "length", &data->length);
    FindNumber(map, "x", &data->x);
    FindNumber(map, "y", &data->y);
    FindNumber(map, "angle", &data->rotation);
    FindNumber(map, "xscale", &data->scaleX);
    FindNumber(map, "yscale", &data->scaleY);
    SkeletonBuiltin_Number(result, 1);
}

void F_BoneStateGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!BoneAndMap(result, self, args, &bone, &map)) return;
    {
        DsMutexLock lock;
        map->Clear();
        map->AddPair("x", bone->x, nullptr);
        map->AddPair("y", bone->y, nullptr);
        map->AddPair("angle", bone->rotation, nullptr);
        map->AddPair("xscale", bone->scaleX, nullptr);
        map->AddPair("yscale", bone->scaleY, nullptr);
        map->AddPair("worldX", bone->worldX, nullptr);
        map->AddPair("worldY", bone->worldY, nullptr);
        map->AddPair("worldAngleX", SkBone_GetWorldRotationX(bone), nullptr);
        map->AddPair("worldAngleY", SkBone_GetWorldRotationY(bone), nullptr);
        map->AddPair("worldScaleX", SkBone_GetWorldScaleX(bone), nullptr);
        map->AddPair("worldScaleY", SkBone_GetWorldScaleY(bone), nullptr);
        map->AddPair("appliedAngle", bone->appliedRotation, nullptr);
        if (bone->parent != nullptr) map->AddPair("parent", 0, bone->parent->data->name.c_str());
    }
    SkeletonBuiltin_Number(result, 1);
}

void F_BoneStateSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!BoneAndMap(result, self, args, &bone, &map)) return;
    FindNumber(map, "angle", &bone->rotation);
    FindNumber(map, "xscale", &bone->scaleX);
    FindNumber(map, "yscale", &bone->scaleY);
    float worldX = bone->worldX, worldY = bone->worldY;
    FindNumber(map, "worldX", &worldX);
    FindNumber(map, "worldY", &worldY);
    if (std::fabs(worldX - bone->worldX) < 0.01f && std::fabs(worldY - bone->worldY) < 0.01f) {
        FindNumber(map, "x", &bone->x);
        FindNumber(map, "y", &bone->y);
    } else {
        const SkBone* frame = bone->parent != nullptr ? bone->parent : bone;
        SkBone_WorldToLocal(frame, worldX, worldY, &bone->x, &bone->y);
    }
    SkeletonBuiltin_Number(result, 1);
}

SkSlot* SelfSlot(CSkeletonInstance* record, const RValue* args) {
    return record->skeleton != nullptr ? SkSkeleton_FindSlot(record->skeleton, Arg_GetString(args, 0)) : nullptr;
}

void F_SlotColourSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    if (SkSlot* slot = SelfSlot(record, args)) {
        const uint32_t colour = Arg_GetUint32(args, 1);
        slot->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
        slot->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        slot->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
        slot->color.a = Arg_GetFloat(args, 2);
    }
    SkeletonBuiltin_Number(result, 1);
}

double Channel(float value) {
    return std::trunc(std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f) * 255.0);
}

void F_SlotColourGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    const SkSlot* slot = SelfSlot(record, args);
    if (slot == nullptr) return SkeletonBuiltin_Number(result, 4294967295.0);
    SkeletonBuiltin_Number(result, 4278190080.0 + Channel(slot->color.b) * 65536 + Channel(slot->color.g) * 256 +
                                       Channel(slot->color.r));
}

void F_SlotAlphaGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    const SkSlot* slot = SelfSlot(record, args);
    SkeletonBuiltin_Number(result, slot != nullptr ? slot->color.a : 1);
}

void F_CollisionDrawSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    record->showCollision = Arg_GetBool(args, 0) ? 1 : 0;
    SkeletonBuiltin_Number(result, 1);
}

} // namespace

void SkeletonBone_InitFunctions() {
    Function_Add("skeleton_collision_draw_set", F_CollisionDrawSet, 1);
    Function_Add("skeleton_bone_data_get", F_BoneDataGet, 2);
    Function_Add("skeleton_bone_data_set", F_BoneDataSet, 2);
    Function_Add("skeleton_bone_state_get", F_BoneStateGet, 2);
    Function_Add("skeleton_bone_state_set", F_BoneStateSet, 2);
    Function_Add("skeleton_slot_colour_set", F_SlotColourSet, 3);
    Function_Add("skeleton_slot_color_set", F_SlotColourSet, 3);
    Function_Add("skeleton_slot_colour_get", F_SlotColourGet, 1);
    Function_Add("skeleton_slot_color_get", F_SlotColourGet, 1);
    Function_Add("skeleton_slot_alpha_get", F_SlotAlphaGet, 1);
}
