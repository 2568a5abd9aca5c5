#include "rollback/snapshot/rollback_instance_record.h"

#include "rollback/snapshot/rollback_value_reader.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "instance/instance.h"
#include "instance/instance_flags.h"
#include "runtime/code_error.h"

#include <algorithm>

namespace {

constexpr uint32_t kUnsavedFlags = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE;
// Bits that say which engine structures hold the instance: a load keeps the instance's own.
constexpr uint32_t kStructuralFlags = kUnsavedFlags | INSTANCE_IN_DEACTIVATED_LIST;

RollbackInstanceFields FieldsOf(const CInstance* instance) {
    RollbackInstanceFields f{};
    f.flags = instance->flags & ~kUnsavedFlags;
    f.objectIndex = instance->object_index;
    f.spriteIndex = instance->sprite_index;
    f.sequence[0] = instance->sequencePosition;
    f.sequence[1] = instance->sequencePositionPrevious;
    f.sequence[2] = instance->sequenceSpeedScale;
    f.image[0] = instance->image_index;
    f.image[1] = instance->image_speed;
    f.image[2] = instance->image_xscale;
    f.image[3] = instance->image_yscale;
    f.image[4] = instance->image_angle;
    f.image[5] = instance->image_alpha;
    f.blend = instance->image_blend;
    f.maskIndex = instance->mask_index;
    f.depth = instance->depth;
    const float position[6] = {instance->x,      instance->y,         instance->xstart,
                               instance->ystart, instance->xprevious, instance->yprevious};
    std::copy(position, position + 6, f.position);
    const float motion[7] = {instance->direction,         instance->speed,   instance->friction,
                             instance->gravity_direction, instance->gravity, instance->hspeed,
                             instance->vspeed};
    std::copy(motion, motion + 7, f.motion);
    f.box[0] = instance->bbox_left;
    f.box[1] = instance->bbox_right;
    f.box[2] = instance->bbox_top;
    f.box[3] = instance->bbox_bottom;
    f.persistent = (instance->flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0;
    std::copy(instance->alarm, instance->alarm + 12, f.alarms);
    if (const CInstancePathState* path = instance->pathState) {
        f.hasPath = 1;
        f.pathIndex = path->path_index;
        const float pathFields[5] = {path->path_position, path->path_positionprevious, path->path_speed,
                                     path->path_scale, path->path_orientation};
        std::copy(pathFields, pathFields + 5, f.path);
        f.pathEnd = path->path_endaction;
        f.pathStart[0] = path->pathStartX;
        f.pathStart[1] = path->pathStartY;
        f.timelineIndex = path->timeline_index;
        f.timeline[0] = path->timelinePositionPrevious;
        f.timeline[1] = path->timeline_position;
        f.timeline[2] = path->timeline_speed;
    }
    f.mouseOver = static_cast<int16_t>(instance->mouseOverState);
    f.lastImageNumber = instance->imageFrameCount;
    return f;
}

template <size_t N, typename T> void PutAll(RollbackByteWriter& out, const T (&values)[N]) {
    for (const T& value : values) out.Put<T>(value);
}

template <size_t N, typename T> bool GetAll(RollbackByteReader& in, T (&values)[N]) {
    for (T& value : values)
        if (!in.Get(&value)) return false;
    return true;
}

} // namespace

void Rollback_WriteInstance(RollbackWriteContext& context, RollbackByteWriter& out, CInstance* instance) {
    if (instance->flags & INSTANCE_BBOX_DIRTY) instance->ComputeBoundingBox(true);
    const RollbackInstanceFields f = FieldsOf(instance);
    out.Put(f.flags);
    out.Put(f.objectIndex);
    out.Put(f.spriteIndex);
    PutAll(out, f.sequence);
    PutAll(out, f.image);
    out.Put(f.blend);
    out.Put(f.maskIndex);
    out.Put(f.depth);
    PutAll(out, f.position);
    PutAll(out, f.motion);
    PutAll(out, f.box);
    out.Put(f.persistent);
    PutAll(out, f.alarms);
    out.Put(f.hasPath);
    if (f.hasPath == 1) {
        out.Put(f.pathIndex);
        PutAll(out, f.path);
        out.Put(f.pathEnd);
        PutAll(out, f.pathStart);
        out.Put(f.timelineIndex);
        PutAll(out, f.timeline);
    }
    out.Put(f.mouseOver);
    out.Put(f.lastImageNumber);
    const CInstance* previousOwner = context.owner;
    context.owner = instance;
    Rollback_WriteVariables(context, out, instance);
    context.owner = previousOwner;
}

bool Rollback_ReadInstanceFields(RollbackByteReader& in, RollbackInstanceFields* f) {
    *f = RollbackInstanceFields{};
    bool read = in.Get(&f->flags) && in.Get(&f->objectIndex) && in.Get(&f->spriteIndex) && GetAll(in, f->sequence) &&
                GetAll(in, f->image) && in.Get(&f->blend) && in.Get(&f->maskIndex) && in.Get(&f->depth) &&
                GetAll(in, f->position) && GetAll(in, f->motion) && GetAll(in, f->box) && in.Get(&f->persistent) &&
                GetAll(in, f->alarms) && in.Get(&f->hasPath);
    if (read && f->hasPath == 1)
        read = in.Get(&f->pathIndex) && GetAll(in, f->path) && in.Get(&f->pathEnd) && GetAll(in, f->pathStart) &&
               in.Get(&f->timelineIndex) && GetAll(in, f->timeline);
    read = read && in.Get(&f->mouseOver) && in.Get(&f->lastImageNumber);
    if (!read) Code_RaiseErrorText("Rollback data ends in the middle of an instance record.");
    return read;
}

bool Rollback_ReadInstance(RollbackReadContext& context, RollbackByteReader& in, CInstance* instance, bool applyObject) {
    RollbackInstanceFields f{};
    if (!Rollback_ReadInstanceFields(in, &f)) return false;
    instance->flags = (f.flags & ~kStructuralFlags) | (instance->flags & kStructuralFlags);
    if (applyObject) instance->SetObjectIndex(f.objectIndex, true);
    instance->sprite_index = f.spriteIndex;
    instance->sequencePosition = f.sequence[0];
    instance->sequencePositionPrevious = f.sequence[1];
    instance->sequenceSpeedScale = f.sequence[2];
    instance->image_index = f.image[0];
    instance->image_speed = f.image[1];
    instance->image_xscale = f.image[2];
    instance->image_yscale = f.image[3];
    instance->image_angle = f.image[4];
    instance->image_alpha = f.image[5];
    instance->image_blend = f.blend;
    instance->mask_index = f.maskIndex;
    instance->depth = f.depth;
    instance->x = f.position[0];
    instance->y = f.position[1];
    instance->xstart = f.position[2];
    instance->ystart = f.position[3];
    instance->xprevious = f.position[4];
    instance->yprevious = f.position[5];
    instance->direction = f.motion[0];
    instance->speed = f.motion[1];
    instance->friction = f.motion[2];
    instance->gravity_direction = f.motion[3];
    instance->gravity = f.motion[4];
    instance->hspeed = f.motion[5];
    instance->vspeed = f.motion[6];
    instance->bbox_left = f.box[0];
    instance->bbox_right = f.box[1];
    instance->bbox_top = f.box[2];
    instance->bbox_bottom = f.box[3];
    if (f.persistent != 0)
        instance->flags |= INSTANCE_PERSISTENT;
    else
        instance->flags &= ~INSTANCE_PERSISTENT;
    std::copy(f.alarms, f.alarms + 12, instance->alarm);
    if (f.hasPath == 1) {
        instance->SetPathIndex(f.pathIndex);
        instance->SetPathPosition(f.path[0]);
        instance->SetPathPositionPrevious(f.path[1]);
        CInstancePathState* path = instance->pathState;
        path->path_speed = f.path[2];
        path->path_scale = f.path[3];
        path->path_orientation = f.path[4];
        path->path_endaction = f.pathEnd;
        path->pathStartX = f.pathStart[0];
        path->pathStartY = f.pathStart[1];
        path->timeline_index = f.timelineIndex;
        path->timelinePositionPrevious = f.timeline[0];
        path->timeline_position = f.timeline[1];
        path->timeline_speed = f.timeline[2];
    }
    instance->mouseOverState = static_cast<uint16_t>(f.mouseOver);
    instance->imageFrameCount = f.lastImageNumber;
    QXObjectBase* previousOwner = context.owner;
    context.owner = instance;
    const bool read = Rollback_ReadVariables(context, in, instance);
    context.owner = previousOwner;
    return read;
}
