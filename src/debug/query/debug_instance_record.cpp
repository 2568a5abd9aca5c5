#include "debug/query/debug_instance_record.h"

#include "base/threads/thread.h"
#include "debug/debug_wire.h"
#include "debug/query/debug_values.h"
#include "instance/instances/instance.h"
#include "io/buffer/buffer.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite_table.h"

namespace {

// Reads a built-in variable of the instance by name; false when none of that name is registered or
// its getter failed (out is then undefined).
bool ReadBuiltin(CInstance* instance, const char* name, RValue* out) {
    RValue_SetUndefined(out);
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id < 0) return false;
    bool read = false;
    try {
        read = Variable_GetBuiltIn(instance, id, ARRAY_INDEX_NONE, out);
    } catch (const QXKVLException&) {
        // A getter's script error answers as a missing value: a query never unwinds into the link.
    }
    if (!read) RValue_FreeAndSetUndefined(out);
    return read;
}

// A built-in's number: 0 when it is missing or answers undefined (or unset).
double BuiltinNumber(CInstance* instance, const char* name) {
    RValue value;
    if (!ReadBuiltin(instance, name, &value)) return 0;
    const uint32_t kind = RValue_GetKind(&value);
    double number = 0;
    if (kind != RVK_UNDEFINED && kind != RVK_UNSET) number = RValue_ToReal(&value);
    RValue_FreeAndSetUndefined(&value);
    return number;
}

void WritePhysics(IBuffer* out, CInstance* instance) {
    if (instance->physicsObject == nullptr) {
        for (int row = 57; row <= 74; ++row)
            Debug_WriteU32(out, 0);
        return;
    }
    auto u32 = [&](const char* name) { Debug_WriteU32(out, Double_ToUint32(BuiltinNumber(instance, name))); };
    auto f32 = [&](const char* name) { Debug_WriteF32(out, BuiltinNumber(instance, name)); };
    u32("phy_active");
    u32("phy_fixed_rotation");
    f32("phy_angular_velocity");
    for (const char* name : {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y",
                             "phy_position_x", "phy_position_y", "phy_rotation"})
        f32(name);
    u32("phy_bullet");
    f32("phy_com_x");
    f32("phy_com_y");
    u32("phy_dynamic");
    u32("phy_kinematic");
    f32("phy_inertia");
    f32("phy_mass");
    u32("phy_sleeping");
}

} // namespace

void Debug_WriteInstance(IBuffer* out, CInstance* instance, int32_t firstLocalId) {
    CInstance& i = *instance;
    Debug_WriteU32(out, static_cast<uint32_t>(i.id));
    Debug_WriteU32(out, static_cast<uint32_t>(i.object_index));
    for (float value : {i.x, i.y, i.direction, i.friction, i.gravity, i.gravity_direction, i.hspeed, i.vspeed,
                        i.speed, i.xprevious, i.yprevious})
        Debug_WriteF32(out, value);
    Debug_WriteU32(out, static_cast<uint32_t>(i.sprite_index));
    Debug_WriteF32(out, i.image_alpha);
    Debug_WriteF32(out, i.image_angle);
    Debug_WriteU32(out, i.image_blend);
    Debug_WriteF32(out, i.GetImageIndex());
    Debug_WriteU32(out, Double_ToUint32(i.GetImageNumber()));
    Debug_WriteF32(out, i.image_speed);
    Debug_WriteF32(out, i.image_xscale);
    Debug_WriteF32(out, i.image_yscale);
    for (int32_t alarm = 0; alarm < 12; ++alarm)
        Debug_WriteU32(out, static_cast<uint32_t>(Instance_GetAlarm(instance, alarm)));

    const bool onPath = i.GetPathIndex() >= 0;
    Debug_WriteU32(out, onPath ? static_cast<uint32_t>(i.GetPathIndex()) : 0xFFFFFFFFu);
    Debug_WriteF32(out, onPath ? i.GetPathPosition() : 0);
    Debug_WriteF32(out, onPath ? i.GetPathPositionPrevious() : 0);
    Debug_WriteU32(out, onPath ? static_cast<uint32_t>(i.GetPathEndAction()) : 0);
    Debug_WriteF32(out, onPath ? i.GetPathScale() : 0);
    Debug_WriteF32(out, onPath ? i.GetPathSpeed() : 0);
    Debug_WriteF32(out, onPath ? i.GetPathOrientation() : 0);

    Debug_WriteF32(out, i.xstart);
    Debug_WriteF32(out, i.ystart);
    Debug_WriteU32(out, (i.flags & INSTANCE_PERSISTENT) != 0);
    Debug_WriteF32(out, i.depth);
    Debug_WriteU32(out, (i.flags & INSTANCE_VISIBLE) != 0);
    Debug_WriteS32(out, i.mask_index);
    Debug_WriteU32(out, (i.flags & INSTANCE_SOLID) != 0);
    // The debugger stops the interpreter at a break, and answers from its own thread while a dialog
    // holds the main thread: the box is brought up to date only on the main thread (which alone moves
    // the collision tree), with skeletons as last posed (posing runs their animation events' scripts).
    if (Thread_IsMainThread()) {
        const SkeletonPosesHeldScope posesHeld;
        // hazards: no-script: with poses held no animation event runs.
        i.RefreshBox();
    }
    for (float value : {i.bbox_top, i.bbox_bottom, i.bbox_left, i.bbox_right})
        Debug_WriteF32(out, value);

    const CSprite* sprite = Sprite_Get(i.sprite_index);
    Debug_WriteF32(out, sprite != nullptr ? sprite->width * i.image_xscale : 0);
    Debug_WriteF32(out, sprite != nullptr ? sprite->height * i.image_yscale : 0);
    Debug_WriteF32(out, sprite != nullptr ? sprite->xOrigin * i.image_xscale : 0);
    Debug_WriteF32(out, sprite != nullptr ? sprite->yOrigin * i.image_yscale : 0);

    WritePhysics(out, instance);

    const bool hasTimeline = i.GetTimelineIndex() >= 0;
    Debug_WriteU32(out, hasTimeline ? static_cast<uint32_t>(i.GetTimelineIndex()) : 0xFFFFFFFFu);
    Debug_WriteU32(out, (i.flags & INSTANCE_TIMELINE_RUNNING) != 0);
    Debug_WriteF32(out, hasTimeline ? i.GetTimelineSpeed() : -1);
    Debug_WriteF32(out, hasTimeline ? i.GetTimelinePosition() : -1);
    Debug_WriteU32(out, (i.flags & INSTANCE_TIMELINE_LOOP) != 0);

    if (g_LoadedGame.newerLayout) {
        RValue layer;
        Debug_WriteF32(out, ReadBuiltin(instance, "layer", &layer) ? RValue_ToReal(&layer) : i.layerId);
        RValue_FreeAndSetUndefined(&layer);
    }
    RValue sequence;
    ReadBuiltin(instance, "sequence_instance", &sequence);
    Debug_WriteValue(out, &sequence);
    RValue_FreeAndSetUndefined(&sequence);

    Debug_WriteInstanceVariables(out, instance, firstLocalId);
}
