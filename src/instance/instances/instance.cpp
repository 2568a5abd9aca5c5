// The instance record: construction, the setters of the built-in variables and motion.
#include "instance/instances/instance.h"
#include "runtime/registries/code_variable.h"

#include "gfx/draw/draw_state.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/instance_physics.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/values/object_container.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

int64_t g_DispatchStamp = 0;
InterleavePoint g_InstanceGonePoint;

namespace {

// The class object of every instance. While it is set it is a root (Instance_CollectRoots): the
// instances that mark it may all be unreachable, swept in the same pass as it, and an instance made
// before their deletion clears it would still be given it. Once the last instance is gone it is
// cleared and the collector may take it, so the next instance makes a new one.
// The last instance may be freed on the collector's thread: the prototype and the count of instances
// change together under s_prototypeMutex, so that an instance made meanwhile either is counted before
// the count reaches 0 (and the prototype stays) or comes after the clearing (and makes a new one).
std::mutex s_prototypeMutex;
QXObjectBase* g_InstancePrototype = nullptr;
int32_t g_InstanceCount = 0;

// The prototype for a new instance, which it counts.
QXObjectBase* TakePrototype() {
    {
        std::lock_guard<std::mutex> hold(s_prototypeMutex);
        if (g_InstancePrototype != nullptr) {
            ++g_InstanceCount;
            return g_InstancePrototype;
        }
    }
    // Made outside the lock: making it may run the collector, which may free instances. Only this
    // thread sets it.
    QXObjectBase* made = GC_AllocObject(0, 0xFFFFFF, OBJECT_KIND_STRUCT, false);
    made->className = "[[Instance]]";
    std::lock_guard<std::mutex> hold(s_prototypeMutex);
    g_InstancePrototype = made;
    ++g_InstanceCount;
    return made;
}

constexpr double kPi = 3.141592653589793;

// Values within 0.0001 of a whole number become that number.
float Snap(float value) {
    const float whole = std::round(value);
    return std::fabs(value - whole) < 0.0001f ? whole : value;
}

} // namespace

CInstance::CInstance(float startX, float startY, int32_t instanceId, int32_t objectIndex, bool link)
    : QXObjectBase(g_InstanceVariableSlotCount, 0xFFFFFF), createStamp(g_DispatchStamp) {
    for (CInstanceLink* link : {&collisionEventLink, &movedLink, &withLink}) {
        link->MakeSelfLinked();
        link->instance = this;
    }
    for (int32_t& value : alarm)
        value = -1;
    // One made without linking (the script instances outside every room) is never in an engine list
    // or queue: the collector may free it after its object is gone, and must touch nothing then. It
    // takes its object's settings but keeps no pointer to the object, which may be deleted first.
    m_unlinked = !link;
    x = xstart = xprevious = startX;
    y = ystart = yprevious = startY;
    id = instanceId;
    objectKind = OBJECT_KIND_INSTANCE;
    // The steps that may meet refused memory; a refusal leaves no list holding the instance, whose
    // destructor does not run when its construction throws.
    bool registered = false;
    try {
        SetObjectIndex(objectIndex, link);
        if (!link) object = nullptr;
        GC_RegisterObject(this);
        registered = true;
        // Without its slot the collector would never free it: the rooms let their instances go to the
        // collector, so one it does not track would outlive them all.
        if (g_GCEnabled && slotIndex < 0) throw std::bad_alloc();
        prototype = TakePrototype();
    } catch (...) {
        if (object != nullptr) Object_RemoveInstance(object, this);
        if (registered) GC_UnregisterObject(this);
        throw;
    }
}

CInstance::~CInstance() {
    if (!m_unlinked) {
        Run_ForgetInstance(this);
        // An instance freed without leaving its room (all at once at shut-down) still has its body.
        Instance_ReleasePhysics(this);
    }
    delete pathState;
    pathState = nullptr;
    if (!m_unlinked) {
        CollisionTree_RemoveInstance(this);
        if (object) Object_RemoveInstance(object, this);
        UnlinkWith();
    }
    object = nullptr;
    sequenceInstance = nullptr;
    ReleaseSkeleton();
    GC_UnregisterObject(this);
    QXObjectBase* orphan = nullptr;
    {
        std::lock_guard<std::mutex> hold(s_prototypeMutex);
        if (--g_InstanceCount == 0) std::swap(orphan, g_InstancePrototype);
    }
    g_InstanceGonePoint.Reach();
    // Without the collector nothing else frees it.
    if (!g_GCEnabled) delete orphan;
}

void Instance_CollectRoots(GCGeneration& record) {
    std::lock_guard<std::mutex> hold(s_prototypeMutex);
    if (g_InstancePrototype != nullptr) record.AddRoot(g_InstancePrototype);
}

bool CInstance::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    if (sequenceInstance != nullptr) GC_QueueForMark(sequenceInstance, false);
    return true;
}

void CInstance::PreFree() {
    if (!m_unlinked) {
        Run_ForgetInstance(this);
        RemoveFromLists();
    }
    Instance_ReleasePhysics(this);
    ReleaseSkeleton();
    QXObjectBase::PreFree();
}

void CInstance::MarkDirty() {
    flags |= INSTANCE_BBOX_DIRTY;
    MarkMoved();
}

void CInstance::SetPosition(float newX, float newY) {
    if (newX == x && newY == y && !skeleton) return;
    MarkDirty();
    x = newX;
    y = newY;
}

void CInstance::SetDirection(float value) {
    float wrapped = std::fmod(value, 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    direction = wrapped;
    UpdateHVFromDirection();
}

void CInstance::SetSpeed(float value) {
    if (value == speed) return;
    speed = value;
    UpdateHVFromDirection();
}

void CInstance::SetHSpeed(float value) {
    if (value == hspeed) return;
    hspeed = value;
    UpdateDirectionSpeed();
}

void CInstance::SetVSpeed(float value) {
    if (value == vspeed) return;
    vspeed = value;
    UpdateDirectionSpeed();
}

void CInstance::SetImageXScale(float value) {
    if (value == image_xscale) return;
    image_xscale = value;
    UpdateSimpleDrawFlag();
    MarkDirty();
}

void CInstance::SetImageYScale(float value) {
    if (value == image_yscale) return;
    image_yscale = value;
    UpdateSimpleDrawFlag();
    MarkDirty();
}

void CInstance::SetImageAngle(float value) {
    if (value == image_angle) return;
    image_angle = value;
    UpdateSimpleDrawFlag();
    MarkDirty();
}

void CInstance::SetImageAlpha(float value) {
    image_alpha = value;
    UpdateSimpleDrawFlag();
}

void CInstance::SetImageBlend(uint32_t value) {
    image_blend = value;
    UpdateSimpleDrawFlag();
}

void CInstance::SetImageIndex(float value) {
    image_index = value;
    if (skeleton) MarkDirty();
}

void CInstance::SetMaskIndex(int32_t value) {
    if (value == mask_index) return;
    mask_index = value;
    MarkDirty();
}

void CInstance::SetSpriteIndex(int32_t value) {
    if (value == sprite_index) return;
    const CSprite* sprite = Sprite_Get(value);
    // A skeleton sprite's record comes with the sprite: its shape follows the instance from now on. It
    // is made before anything changes, so that a refusal leaves the instance with its old sprite.
    std::unique_ptr<CSkeletonInstance> made;
    if (sprite && sprite->kind == SPRITE_SKELETON && sprite->skeleton)
        made = std::make_unique<CSkeletonInstance>(sprite->skeleton);
    imageFrameCount = -1;
    ReleaseSkeleton();
    sprite_index = value;
    skeleton = made.release();
    const float frames = sprite ? static_cast<float>(sprite->frameCount) : 0;
    // Compared as floats: whatever a script stored (NaN stays, an infinite index starts again).
    if (std::floor(image_index) >= frames) {
        float start = 0;
        const auto framesStart = g_SpriteKindHooks.sequenceFramesStart;
        if (sprite && sprite->sequence && framesStart && framesStart(sprite->sequence, &start))
            sequencePosition = start;
        image_index = 0;
    }
    MarkDirty();
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool link) {
    object_index = objectIndex == -1 ? 0 : objectIndex;
    if (object) Object_RemoveInstance(object, this);
    object = nullptr;
    CObject* record = Object_Get(objectIndex);
    if (!record) return;
    object = record;
    if (link) Object_AddInstance(record, this);
    mask_index = record->mask;
    depth = static_cast<float>(record->depth);
    SetSolid((record->flags & COBJECT_SOLID) != 0);
    SetVisible((record->flags & COBJECT_VISIBLE) != 0);
    SetPersistent((record->flags & COBJECT_PERSISTENT) != 0);
    SetSpriteIndex(record->sprite);
    if (record->flags & COBJECT_MANAGED)
        flags |= INSTANCE_MANAGED;
    else
        flags &= ~INSTANCE_MANAGED;
    MarkDirty();
}

void CInstance::SetDeactivated(bool on) {
    if (!on && (flags & INSTANCE_DEACTIVATED)) MarkMoved();
    if (on)
        flags |= INSTANCE_DEACTIVATED;
    else
        flags &= ~INSTANCE_DEACTIVATED;
}

void CInstance::SetDepth(float value) {
    if (value == depth || !DepthChangedList.AddOnce(this)) return;
    depth = value;
}

void CInstance::SetSolid(bool on) {
    if (on) {
        flags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        MarkMoved();
        return;
    }
    flags &= ~INSTANCE_SOLID;
    const bool objectKeeps =
        object && (object->flags & (COBJECT_COLLISION_EVENTS | COBJECT_COLLISION_TRACKED));
    if (!CollisionTree_AllObjectsTracked && !objectKeeps) CollisionTree_RemoveInstance(this);
}

void CInstance::SetVisible(bool on) {
    if (on)
        flags |= INSTANCE_VISIBLE;
    else
        flags &= ~INSTANCE_VISIBLE;
}

void CInstance::SetPersistent(bool on) {
    if (on)
        flags |= INSTANCE_PERSISTENT;
    else
        flags &= ~INSTANCE_PERSISTENT;
}

void CInstance::SetTimelineRunning(bool on) {
    if (on)
        flags |= INSTANCE_TIMELINE_RUNNING;
    else
        flags &= ~INSTANCE_TIMELINE_RUNNING;
}

void CInstance::SetTimelineLoop(bool on) {
    if (on)
        flags |= INSTANCE_TIMELINE_LOOP;
    else
        flags &= ~INSTANCE_TIMELINE_LOOP;
}

CInstancePathState* CInstance::EnsurePathState() {
    if (!pathState) pathState = new CInstancePathState();
    return pathState;
}

void CInstance::SetPathIndex(int32_t value) {
    EnsurePathState()->path_index = value;
}
void CInstance::SetPathPosition(float value) {
    EnsurePathState()->path_position = std::fmin(std::fmax(value, 0.0f), 1.0f);
}
void CInstance::SetPathPositionPrevious(float value) {
    EnsurePathState()->path_positionprevious = std::fmin(std::fmax(value, 0.0f), 1.0f);
}
void CInstance::SetPathSpeed(float value) {
    EnsurePathState()->path_speed = value;
}
void CInstance::SetPathScale(float value) {
    EnsurePathState()->path_scale = value;
}
void CInstance::SetPathOrientation(float value) {
    EnsurePathState()->path_orientation = value;
}
void CInstance::SetPathEndAction(int32_t value) {
    EnsurePathState()->path_endaction = value;
}
void CInstance::SetTimelineIndex(int32_t value) {
    EnsurePathState()->timeline_index = value;
}
void CInstance::SetTimelinePosition(float value) {
    EnsurePathState()->timeline_position = value;
}
void CInstance::SetTimelinePositionPrevious(float value) {
    EnsurePathState()->timelinePositionPrevious = value;
}
void CInstance::SetTimelineSpeed(float value) {
    EnsurePathState()->timeline_speed = value;
}

void CInstance::UpdateDirectionSpeed() {
    const double h = hspeed, v = vspeed;
    double d;
    if (h == 0) {
        d = v > 0 ? 270 : v < 0 ? 90 : 0;
    } else {
        const double a = std::atan2(v, h) * 180.0 / kPi;
        d = a <= 0 ? -a : 360 - a;
    }
    const double r = std::round(d);
    if (std::fabs(d - r) < 0.0001) d = r;
    direction = static_cast<float>(std::fmod(d, 360.0));
    speed = Snap(static_cast<float>(std::sqrt(h * h + v * v)));
    MarkDirty();
}

void CInstance::UpdateHVFromDirection() {
    const double radians = direction * kPi / 180.0;
    hspeed = Snap(static_cast<float>(std::cos(radians) * speed));
    vspeed = Snap(static_cast<float>(-std::sin(radians) * speed));
    MarkDirty();
}

void CInstance::UpdateSimpleDrawFlag() {
    if (image_xscale == 1 && image_yscale == 1 && image_angle == 0 && image_blend == 0xFFFFFF &&
        image_alpha == 1)
        flags |= INSTANCE_SIMPLE_DRAW;
    else
        flags &= ~INSTANCE_SIMPLE_DRAW;
}

void CInstance::ApplyFrictionGravity() {
    if (friction != 0 && speed != 0) {
        const float next = speed > 0 ? speed - friction : speed + friction;
        if ((speed > 0 && next < 0) || (speed < 0 && next > 0)) {
            speed = 0;
            UpdateHVFromDirection();
        } else if (next != speed) {
            speed = next;
            UpdateHVFromDirection();
        }
    }
    if (gravity != 0) {
        const double radians = gravity_direction * kPi / 180.0;
        hspeed += static_cast<float>(std::cos(radians) * gravity);
        vspeed -= static_cast<float>(std::sin(radians) * gravity);
        UpdateDirectionSpeed();
    }
}

void Instance_MotionAdd(CInstance* instance, float dir, float spd) {
    const double radians = dir * kPi / 180.0;
    instance->hspeed += static_cast<float>(std::cos(radians) * spd);
    instance->vspeed -= static_cast<float>(std::sin(radians) * spd);
    instance->UpdateDirectionSpeed();
}

float CInstance::GetImageIndex() {
    const CSprite* sprite = Sprite_Get(sprite_index);
    if (skeleton == nullptr || sprite == nullptr) return image_index;
    const float count = GetImageNumber();
    if (!(count > 0)) return image_index;
    if (imageFrameCount > 0 && count != imageFrameCount) {
        const float scale = count / imageFrameCount;
        image_index *= scale;
        skeleton->lastFrame *= scale;
    }
    imageFrameCount = count;
    return image_index;
}

int32_t Instance_GetAlarm(const CInstance* instance, int32_t index) {
    return index >= 0 && index < 12 ? instance->alarm[index] : -1;
}

void Instance_SetAlarm(CInstance* instance, int32_t index, int32_t value) {
    if (index >= 0 && index < 12) instance->alarm[index] = value;
}

float Instance_GetDrawDepth(const QXObjectBase* self) {
    if (self && self->objectKind == OBJECT_KIND_INSTANCE) return static_cast<const CInstance*>(self)->depth;
    return g_DrawDepth;
}

int32_t Instance_IdOf(const QXObjectBase* instance) {
    return static_cast<const CInstance*>(instance)->id;
}
