// The skeleton_bone_*, skeleton_slot_colour_* and skeleton_collision_draw_set built-ins: bone setup
// data (shared by every instance of the sprite) and bone poses through ds maps, slot colours, and the
// collision display switch.
#include "sprite/builtins/skeleton_builtins.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_map_refill.h"
#include "builtins/ds/ds_tables.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "sprite/builtins/skeleton_builtin_support.h"
#include "sprite/skeleton/skeleton_instance.h"

#include <algorithm>
#include <cmath>

namespace {

// The numbers of a ds map's keys, taken before anything is written: converting a struct value runs
// script code, which may destroy the map, change self's sprite or delete it. A key the map lacks stays
// unset.
template <size_t N> struct MapNumbers {
    // N is deduced from the key list, so the indices given to Take must follow the order of that
    // list. Any bone or map pointer the caller held before this constructor has to be looked up
    // again afterwards.
    MapNumbers(int32_t mapIndex, const char* const (&keys)[N]) {
        // Held: a refusal of a key's text, or a conversion that raises, releases what was taken.
        HeldValue values[N];
        bool present[N] = {};
        {
            // The lock covers the search and the copying but not the conversions further down,
            // which can run script code. The copies are what lets the values outlive the map.
            DsMutexLock lock;
            const CDS_Map* map = DS_GetMap(mapIndex);
            // With no map at that index the loop body does not run, and all keys count as absent.
            for (size_t i = 0; map != nullptr && i < N; ++i) {
                HeldValue name;
                RValue_SetString(&name.value, keys[i]);
                if (const DsPair* pair = map->Find(&name.value)) {
                    RValue_Copy(&values[i].value, &pair->value);
                    present[i] = true;
                }
            }
        }
        for (size_t i = 0; i < N; ++i) {
            found[i] = present[i];
            // Conversions run in key order, after all values have been copied, so script code run
            // by one of them cannot alter the values still waiting.
            if (present[i]) number[i] = Double_ToFloat(RValue_ToReal(&values[i].value));
        }
    }
    // Stores key i's number into *out when the map had the key.
    void Take(size_t i, float* out) const {
        // An absent key leaves *out alone; that is how the setters change just the members a
        // script put into the map.
        if (found[i]) *out = number[i];
    }
    float number[N] = {};
    bool found[N] = {};
};

// The name and map arguments, read before self's record is taken.
struct BoneArguments {
    const char* name;
    int32_t map;
};

// Self's bone of that name and the map; or false (result 0; -1 without skeleton).
bool BoneAndMap(RValue* result, QXObjectBase* self, const BoneArguments& a, SkBone** bone, CDS_Map** map) {
    // Fetches everything anew from self and the map index, so it can be called a second time after
    // script code has run.
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr || record->skeleton == nullptr) {
        SkeletonBuiltin_Number(result, -1);
        return false;
    }
    *bone = SkSkeleton_FindBone(record->skeleton, a.name);
    *map = DS_GetMap(a.map);
    // A name without a bone and an index without a map share the result 0. On false the result is
    // already written, and the caller simply returns.
    if (*bone == nullptr || *map == nullptr) {
        SkeletonBuiltin_Number(result, 0);
        return false;
    }
    return true;
}

// Self's bone and the map of the arguments; see BoneAndMap.
bool ArgumentBoneAndMap(RValue* result, QXObjectBase* self, RValue* args, BoneArguments* a, SkBone** bone,
                        CDS_Map** map) {
    // Tested before the conversions so that an object without a skeleton gets -1 and its arguments
    // are not examined. BoneAndMap repeats the test, since converting them may have removed the
    // skeleton.
    if (SkeletonBuiltin_Self(self) == nullptr) {
        SkeletonBuiltin_Number(result, -1);
        return false;
    }
    *a = {Arg_GetString(args, 0), Arg_GetInt32(args, 1)};
    return BoneAndMap(result, self, *a, bone, map);
}

// The result of a bone getter: 1 once the map holds the bone's values. A map that memory refused any of
// them stays as it was: the refusal is raised ("Out of memory: skeleton bone map not filled", seen where
// errors are muted) and the result is 0.
void BoneMapFilled(RValue* result, bool filled) {
    if (!filled) Code_RaiseErrorText("Out of memory: skeleton bone map not filled");
    SkeletonBuiltin_Number(result, filled ? 1 : 0);
}

// Reports the setup values from bone->data and not the current pose, which F_BoneStateGet gives.
void F_BoneDataGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    BoneArguments a{};
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!ArgumentBoneAndMap(result, self, args, &a, &bone, &map)) return;
    const SkBoneData* data = bone->data;
    bool filled;
    {
        DsMutexLock lock;
        // The pairs gather in refill and reach the map with Install, so a failure half way does
        // not leave a partly filled map. The lock is held throughout.
        CDS_Map::Refill refill(map);
        refill.AddPair("length", data->length, nullptr);
        refill.AddPair("x", data->x, nullptr);
        refill.AddPair("y", data->y, nullptr);
        refill.AddPair("angle", data->rotation, nullptr);
        refill.AddPair("xscale", data->scaleX, nullptr);
        refill.AddPair("yscale", data->scaleY, nullptr);
        // This pair is text, so the numeric argument is a plain 0. A root bone gets an empty
        // parent name here, whereas F_BoneStateGet leaves the key out.
        refill.AddPair("parent", 0, data->parent != nullptr ? data->parent->name.c_str() : "");
        filled = refill.Install(CDS_Map::Refill::Old::Cleared);
    }
    // Placed outside the block so that the lock is released before an error may be raised.
    BoneMapFilled(result, filled);
}

void F_BoneDataSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    BoneArguments a{};
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!ArgumentBoneAndMap(result, self, args, &a, &bone, &map)) return;
    // Reading the numbers may run script code, so it happens before anything is written to the
    // bone.
    const MapNumbers numbers(a.map, {"length", "x", "y", "angle", "xscale", "yscale"});
    // The second lookup replaces bone and map, which may have become stale during the conversions.
    // If either is gone, the result is set and nothing is changed.
    if (!BoneAndMap(result, self, a, &bone, &map)) return;
    // This is the data shared by the sprite's instances, so the writes below reach beyond self.
    SkBoneData* data = bone->data;
    numbers.Take(0, &data->length);
    numbers.Take(1, &data->x);
    numbers.Take(2, &data->y);
    numbers.Take(3, &data->rotation);
    numbers.Take(4, &data->scaleX);
    numbers.Take(5, &data->scaleY);
    SkeletonBuiltin_Number(result, 1);
}

// Reports the current pose: local values, world position, and world angles and scales worked out
// from the bone on request.
void F_BoneStateGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    BoneArguments a{};
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!ArgumentBoneAndMap(result, self, args, &a, &bone, &map)) return;
    bool filled;
    {
        DsMutexLock lock;
        CDS_Map::Refill refill(map);
        refill.AddPair("x", bone->x, nullptr);
        refill.AddPair("y", bone->y, nullptr);
        refill.AddPair("angle", bone->rotation, nullptr);
        refill.AddPair("xscale", bone->scaleX, nullptr);
        refill.AddPair("yscale", bone->scaleY, nullptr);
        refill.AddPair("worldX", bone->worldX, nullptr);
        refill.AddPair("worldY", bone->worldY, nullptr);
        refill.AddPair("worldAngleX", SkBone_GetWorldRotationX(bone), nullptr);
        refill.AddPair("worldAngleY", SkBone_GetWorldRotationY(bone), nullptr);
        refill.AddPair("worldScaleX", SkBone_GetWorldScaleX(bone), nullptr);
        refill.AddPair("worldScaleY", SkBone_GetWorldScaleY(bone), nullptr);
        refill.AddPair("appliedAngle", bone->appliedRotation, nullptr);
        // A root bone has no parent key at all. Since the old content is cleared on Install, a
        // parent name from an earlier fill does not linger.
        if (bone->parent != nullptr) refill.AddPair("parent", 0, bone->parent->data->name.c_str());
        filled = refill.Install(CDS_Map::Refill::Old::Cleared);
    }
    BoneMapFilled(result, filled);
}

void F_BoneStateSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    BoneArguments a{};
    SkBone* bone = nullptr;
    CDS_Map* map = nullptr;
    if (!ArgumentBoneAndMap(result, self, args, &a, &bone, &map)) return;
    // The world position precedes x and y in the list, so the Take calls below use 3 and 4 for the
    // world values and 5 and 6 for the local ones.
    const MapNumbers numbers(a.map, {"angle", "xscale", "yscale", "worldX", "worldY", "x", "y"});
    if (!BoneAndMap(result, self, a, &bone, &map)) return;
    numbers.Take(0, &bone->rotation);
    numbers.Take(1, &bone->scaleX);
    numbers.Take(2, &bone->scaleY);
    // Starting from the current values makes a missing worldX or worldY count as unmoved in the
    // comparison below.
    float worldX = bone->worldX, worldY = bone->worldY;
    numbers.Take(3, &worldX);
    numbers.Take(4, &worldY);
    // A map filled by the getter holds both local and world positions, and this decides which one
    // counts. With worldX at 100, a map value of 100.004 counts as unmoved and x and y are taken;
    // 105 counts as moved, and x and y from the map are ignored.
    if (std::fabs(worldX - bone->worldX) < 0.01f && std::fabs(worldY - bone->worldY) < 0.01f) {
        numbers.Take(5, &bone->x);
        numbers.Take(6, &bone->y);
    } else {
        // Local x and y are relative to the parent, so the world point is converted in the
        // parent's frame. A root bone has none and uses its own.
        const SkBone* frame = bone->parent != nullptr ? bone->parent : bone;
        SkBone_WorldToLocal(frame, worldX, worldY, &bone->x, &bone->y);
    }
    SkeletonBuiltin_Number(result, 1);
}

SkSlot* SelfSlot(CSkeletonInstance* record, const char* name) {
    // Null stands both for a record without a skeleton and for an unknown slot name.
    return record->skeleton != nullptr ? SkSkeleton_FindSlot(record->skeleton, name) : nullptr;
}

void F_SlotColourSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const char* name = Arg_GetString(args, 0);
    const uint32_t colour = Arg_GetUint32(args, 1);
    const float alpha = Arg_GetFloat(args, 2);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    if (SkSlot* slot = SelfSlot(record, name)) {
        // Red sits in the lowest byte, then green, then blue. Colour 0x0080FF gives red 255 / 255
        // = 1, green 128 / 255, about 0.502, and blue 0. Alpha comes from its own argument and is
        // stored as given, without a clamp.
        slot->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
        slot->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        slot->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
        slot->color.a = alpha;
    }
    // The result is 1 even when no slot has that name; it tells the script that self has a
    // skeleton.
    SkeletonBuiltin_Number(result, 1);
}

double Channel(float value) {
    // Turns a channel into a whole number from 0 to 255. NaN and infinity become 0 before the
    // clamp, and the product is cut, not rounded: 0.5 gives 127.5 and then 127.
    return std::trunc(std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f) * 255.0);
}

void F_SlotColourGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const char* name = nullptr;
    CSkeletonInstance* record = SkeletonBuiltin_SelfAfterName(self, args, &name);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    const SkSlot* slot = SelfSlot(record, name);
    // This is 0xFFFFFFFF, the same number a fully white slot yields below, so a script cannot tell
    // a missing slot from a white one.
    if (slot == nullptr) return SkeletonBuiltin_Number(result, 4294967295.0);
    // 4278190080 is 0xFF000000: the top byte is full whatever the slot's alpha is. Red 1, green
    // 0.5 and blue 0 give 4278190080 + 127 * 256 + 255 = 4278222847. The sum is formed in double,
    // which holds it exactly.
    SkeletonBuiltin_Number(result, 4278190080.0 + Channel(slot->color.b) * 65536 + Channel(slot->color.g) * 256 +
                                       Channel(slot->color.r));
}

void F_SlotAlphaGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const char* name = nullptr;
    CSkeletonInstance* record = SkeletonBuiltin_SelfAfterName(self, args, &name);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    const SkSlot* slot = SelfSlot(record, name);
    // A missing slot answers 1, while a missing skeleton has already answered -1. The alpha is
    // returned as stored, without the clamp used for the colour channels.
    SkeletonBuiltin_Number(result, slot != nullptr ? slot->color.a : 1);
}

void F_CollisionDrawSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const bool show = Arg_GetBool(args, 0);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    // The switch is kept on self's own record, so other instances of the sprite are unaffected.
    record->showCollision = show ? 1 : 0;
    SkeletonBuiltin_Number(result, 1);
}

} // namespace

// Both spellings of colour are bound to the same bodies. The bodies do not look at the argument
// count they are passed, so the numbers here must match the highest argument each one reads.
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
