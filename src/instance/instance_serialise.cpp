/*
 * Saves an instance to a value stream and loads it back. Loading has two steps: Instance_ReadBlock
 * fills an InstanceBlock and checks it, then Instance_ApplyBlock moves the block into the
 * instance, so a stream that fails to read leaves the instance untouched. The reader finds fields
 * by their order alone, so the writer, the reader and the indices used when applying must change
 * together. The path part follows a present flag, and the variables follow a count.
 */
#include "instance/instance_serialise.h"

#include "instance/instance.h"
#include "instance/instance_flags.h"
#include "runtime/gc.h"
#include "runtime/saved_values.h"
#include "runtime/value_pool.h"
#include "runtime/value_record.h"

#include <initializer_list>

namespace {

// The bits that describe the instance's place in the engine's lists, not its state: they are not
// saved, and a load leaves them to the lists that take the instance.
constexpr uint32_t kKeptFlags = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE;
// A variable at least: its slot id and a kind tag.
constexpr uint64_t kSmallestVariable = 8;

void Floats(SavedValueWriter& out, std::initializer_list<float> values) {
    for (float value : values)
        out.F32(value);
}

// The counterpart of Floats: count must equal the number of floats written, and the array must
// have room for them.
void ReadFloats(SavedValueReader& in, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = in.F32();
}

} // namespace

// Frees what a failed read or an unapplied block leaves behind; after Instance_ApplyBlock the list
// is empty.
InstanceBlock::~InstanceBlock() {
    for (auto& variable : variables)
        RValue_FreeAndSetUndefined(&variable.second);
}

void Instance_Serialise(CInstance* instance, SavedValueWriter& out) {
    // The stored box is written below, so a stale one is computed before anything goes out.
    if (instance->flags & INSTANCE_BBOX_DIRTY) instance->RefreshBox();
    out.I32(instance->id);
    out.U32(instance->flags & ~kKeptFlags);
    out.I32(instance->object_index);
    out.I32(instance->sprite_index);
    Floats(out, {instance->image_index, instance->image_speed, instance->image_xscale, instance->image_yscale,
                 instance->image_angle, instance->image_alpha});
    out.U32(instance->image_blend);
    out.I32(instance->mask_index);
    // These 18 floats are read back as depth (1), position (6), motion (7) and box (4). Moving one
    // here shifts every later value of the load.
    Floats(out, {instance->depth, instance->x, instance->y, instance->xstart, instance->ystart,
                 instance->xprevious, instance->yprevious, instance->direction, instance->speed,
                 instance->friction, instance->gravity_direction, instance->gravity, instance->hspeed,
                 instance->vspeed, instance->bbox_left, instance->bbox_right, instance->bbox_top,
                 instance->bbox_bottom});
    // Written apart from the flags, although the bit is in them too; on loading, this number
    // decides.
    out.I32((instance->flags & INSTANCE_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : instance->alarm)
        out.I32(alarm);
    // The path state also holds the time-line fields, so an instance without one saves neither.
    const CInstancePathState* path = instance->pathState;
    out.I32(path ? 1 : 0);
    if (path) {
        out.I32(path->path_index);
        // These five floats become path[0] to path[4] on loading, and the two start coordinates
        // after the end action become path[5] and path[6].
        Floats(out, {path->path_position, path->path_positionprevious, path->path_speed, path->path_scale,
                     path->path_orientation});
        out.I32(path->path_endaction);
        Floats(out, {path->pathStartX, path->pathStartY});
        out.I32(path->timeline_index);
        Floats(out, {path->timelinePositionPrevious, path->timeline_position, path->timeline_speed});
    }
    out.I32(instance->layerId);
    const int32_t count = instance->slotMap ? static_cast<int32_t>(instance->slotMap->Count()) : 0;
    out.I32(count);
    if (count == 0) return;
    instance->slotMap->ForEach([&](ObjectSlotMap::Element& element) {
        out.I32(element.key);
        RValue_WriteToBuffer(element.value, out);
    });
}

// The fixed fields are read without a test after each; the single Failed test after the count
// covers them. On false the block may be partly filled, and its destructor releases the values.
bool Instance_ReadBlock(SavedValueReader& in, InstanceBlock* out) {
    out->id = in.I32();
    out->flags = in.U32();
    out->objectIndex = in.I32();
    out->spriteIndex = in.I32();
    ReadFloats(in, out->image, 6);
    out->imageBlend = in.U32();
    out->maskIndex = in.I32();
    out->depth = in.F32();
    ReadFloats(in, out->position, 6);
    ReadFloats(in, out->motion, 7);
    ReadFloats(in, out->box, 4);
    out->persistent = in.I32();
    for (int32_t& alarm : out->alarms)
        alarm = in.I32();
    out->hasPath = in.I32() != 0;
    if (out->hasPath) {
        out->pathIndex = in.I32();
        ReadFloats(in, out->path, 5);
        out->pathEndAction = in.I32();
        ReadFloats(in, out->path + 5, 2);
        out->timelineIndex = in.I32();
        ReadFloats(in, out->timeline, 3);
    }
    out->layerId = in.I32();
    const int32_t count = in.I32();
    // Refuses a count the remaining bytes cannot hold before memory is reserved for it: 1000
    // variables need at least 8000 bytes. The negative test comes before the cast, which would
    // turn -1 into a huge number, and the 64-bit product cannot overflow.
    if (in.Failed() || count < 0 || static_cast<uint64_t>(count) * kSmallestVariable > in.Remaining())
        return false;
    out->variables.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = in.I32();
        // A negative slot must stop here, since Instance_ApplyBlock tests only the upper bound
        // before indexing the fixed array.
        if (in.Failed() || slot < 0) return false;
        out->variables.emplace_back(slot, RValue{});
        // The value joins the list as undefined before it is read, so a read that fails midway
        // leaves it where the block's destructor frees it.
        RValue_SetUndefined(&out->variables.back().second);
        if (!RValue_ReadFromBuffer(&out->variables.back().second, in)) return false;
    }
    return true;
}

void Instance_ApplyBlock(CInstance* instance, InstanceBlock& block, bool link) {
    instance->id = block.id;
    // Saved state bits replace the instance's own, but the layer and collision-tree bits keep
    // describing where this instance stands now.
    instance->flags = (block.flags & ~kKeptFlags) | (instance->flags & kKeptFlags);
    // Must follow the flags, because SetObjectIndex sets or clears INSTANCE_MANAGED from the
    // object as it is now. A deactivated instance stays out of its object's lists even when link
    // is set.
    instance->SetObjectIndex(block.objectIndex, link && !(block.flags & INSTANCE_DEACTIVATED));
    instance->imageFrameCount = -1;
    instance->sprite_index = block.spriteIndex;
    instance->image_index = block.image[0];
    instance->image_speed = block.image[1];
    instance->image_xscale = block.image[2];
    instance->image_yscale = block.image[3];
    instance->image_angle = block.image[4];
    instance->image_alpha = block.image[5];
    instance->image_blend = block.imageBlend;
    instance->mask_index = block.maskIndex;
    instance->depth = block.depth;
    instance->x = block.position[0];
    instance->y = block.position[1];
    instance->xstart = block.position[2];
    instance->ystart = block.position[3];
    instance->xprevious = block.position[4];
    instance->yprevious = block.position[5];
    instance->direction = block.motion[0];
    instance->speed = block.motion[1];
    instance->friction = block.motion[2];
    instance->gravity_direction = block.motion[3];
    instance->gravity = block.motion[4];
    instance->hspeed = block.motion[5];
    instance->vspeed = block.motion[6];
    instance->bbox_left = block.box[0];
    instance->bbox_right = block.box[1];
    instance->bbox_top = block.box[2];
    instance->bbox_bottom = block.box[3];
    if (block.persistent)
        instance->flags |= INSTANCE_PERSISTENT;
    else
        instance->flags &= ~INSTANCE_PERSISTENT;
    // The 12 here must match the number of alarms the writer and the reader go through.
    for (int32_t i = 0; i < 12; ++i)
        instance->alarm[i] = block.alarms[i];
    if (block.hasPath) {
        // The setters come first: the start coordinates below are written straight through
        // pathState, which must exist by then.
        instance->SetPathIndex(block.pathIndex);
        instance->SetPathPosition(block.path[0]);
        instance->SetPathPositionPrevious(block.path[1]);
        instance->SetPathSpeed(block.path[2]);
        instance->SetPathScale(block.path[3]);
        instance->SetPathOrientation(block.path[4]);
        instance->SetPathEndAction(block.pathEndAction);
        instance->pathState->pathStartX = block.path[5];
        instance->pathState->pathStartY = block.path[6];
        instance->SetTimelineIndex(block.timelineIndex);
        instance->SetTimelinePositionPrevious(block.timeline[0]);
        instance->SetTimelinePosition(block.timeline[1]);
        instance->SetTimelineSpeed(block.timeline[2]);
    }
    instance->layerId = block.layerId;
    // The instance is the owner for the collector while its variables are stored. The pop after
    // the loop must be reached, so no early return belongs in between.
    GC_PushOwner(instance);
    for (auto& [slot, value] : block.variables) {
        // A slot outside the base's fixed slot array goes to its variable map.
        RValue* target = instance->denseValues && slot < instance->denseCount ? &instance->denseValues[slot]
                                                                              : instance->GetOrCreateSlot(slot);
        // The copy is made before the block's value is released, so what both refer to is not
        // freed in between.
        RValue_Copy(target, &value);
        RValue_FreeAndSetUndefined(&value);
    }
    GC_PopOwner();
    block.variables.clear();
}

// On false the reader stays where reading stopped; it is not moved back to the start of the
// instance.
bool Instance_Deserialise(CInstance* instance, SavedValueReader& in, bool link) {
    InstanceBlock block;
    if (!Instance_ReadBlock(in, &block)) return false;
    Instance_ApplyBlock(instance, block, link);
    return true;
}
