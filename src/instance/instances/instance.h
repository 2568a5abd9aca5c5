// CInstance: the run-time record of one instance of an object, a script object of kind 1 whose user
// variables live in the base's slots.
//
// The built-in part is plain fields that compiled code reads directly; writes go through the
// setters, which keep dependent fields consistent: direction and speed recompute hspeed and vspeed
// and back, and anything that changes the collision shape marks the box dirty (flag 0x8) and queues
// the instance for the collision tree (MarkMoved). Main thread only.
#pragma once

#include "instance/instances/instance_flags.h"
#include "platform/system/interleave_point.h"
#include "runtime/values/qx_object.h"
#include "sprite/sprite.h"

#include <cstdint>

class CObject;
class CCode;
struct CSkeletonInstance;
class CInstance;
struct GCGeneration;
struct RValue;

// An intrusive link {next, previous, owning list} and the instance it belongs to (null for a list's
// sentinel); a free link points at itself and has no owner.
struct CInstanceLink {
    CInstanceLink* next;
    CInstanceLink* previous;
    void* owner;
    CInstance* instance;

    void MakeSelfLinked() {
        next = previous = this;
        owner = nullptr;
    }
    bool IsLinked() const { return owner != nullptr; }
    void Unlink() {
        previous->next = next;
        next->previous = previous;
        MakeSelfLinked();
    }
    // Puts this link right after head (head is the list's sentinel).
    void InsertAfter(CInstanceLink* head, void* list) {
        next = head->next;
        previous = head;
        head->next->previous = this;
        head->next = this;
        owner = list;
    }
    // Puts this link right before head, that is last in the circular list.
    void InsertBefore(CInstanceLink* head, void* list) {
        next = head;
        previous = head->previous;
        head->previous->next = this;
        head->previous = this;
        owner = list;
    }
};

// Path and time-line state, created by the first write of any of its fields.
struct CInstancePathState {
    int32_t path_index = -1;
    float path_position = 0;
    float path_positionprevious = 0;
    float path_speed = 0;
    float path_scale = 0;
    float path_orientation = 0;
    int32_t path_endaction = 0;
    float pathStartX = 0;
    float pathStartY = 0;
    int32_t timeline_index = -1;
    float timelinePositionPrevious = 0;
    float timeline_position = 0;
    float timeline_speed = 1.0f;
};

// The bounding box of an instance in room coordinates.
// Four corners (top-left, top-right, bottom-right, bottom-left of the unrotated local box).
struct OrientedBox {
    float x[4];
    float y[4];

    bool IntersectsBox(const OrientedBox& other) const;
    bool IntersectsEllipse(float centreX, float centreY, float rx, float ry) const;
    bool IntersectsLine(float x1, float y1, float x2, float y2) const;
    bool ContainsPoint(float px, float py) const;
};

class CInstance : public QXObjectBase {
  public:
    // An instance at (x, y) with the given id and object, linked into the object's lists when link
    // is set. It joins no room. One made without linking takes the object's settings but keeps no
    // pointer to it (object stays null) until a linking copy. Memory refused on the way (its
    // collector slot included, while the collector is on) throws std::bad_alloc when the refusal did
    // not raise already: no instance is made.
    CInstance(float x, float y, int32_t instanceId, int32_t objectIndex, bool link);
    ~CInstance() override;

    // Marks the instance and queues the sequence instance that drives it.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Before its contents are freed (the sweep runs it on the main thread): leaves the run lists,
    // gives up its physics object, leaves the collision tree and its object's lists, frees its
    // skeleton, then clears the weak references to it. Freeing it afterwards, on any thread,
    // touches nothing shared.
    void PreFree() override;

    // Not dead, deactivated or marked: dispatch, targets and walks visit it.
    bool IsLive() const { return (flags & INSTANCE_NOT_LIVE) == 0; }
    // In no engine list (made without linking, or taken out of its lists): it joins neither the
    // collision tree nor its queues.
    bool IsUnlinked() const { return m_unlinked; }

    // --- setters ---
    void SetPosition(float newX, float newY);
    void SetDirection(float value);
    void SetSpeed(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    void SetImageAlpha(float value);
    void SetImageBlend(uint32_t value);
    // A plain store, except that a skeleton's shape follows its frame: its box is marked dirty.
    void SetImageIndex(float value);
    void SetMaskIndex(int32_t value);
    // A new sprite: the skeleton record goes, a skeleton sprite's new one is made, and an image_index
    // whose whole part is past the new frame count becomes 0 (a sprite's own frames track then
    // starting at its first key).
    void SetSpriteIndex(int32_t value);
    void SetObjectIndex(int32_t objectIndex, bool link);
    void SetDeactivated(bool on);
    void SetDepth(float value);
    void SetSolid(bool on);
    void SetVisible(bool on);
    void SetPersistent(bool on);
    void SetTimelineRunning(bool on);
    void SetTimelineLoop(bool on);
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePosition(float value);
    void SetTimelinePositionPrevious(float value);
    void SetTimelineSpeed(float value);

    // Readers of the path and time-line state that allocate nothing: without a state they answer
    // -1 for the two indices and for timeline_position and timeline_speed, else 0.
    int32_t GetPathIndex() const { return pathState ? pathState->path_index : -1; }
    float GetPathPosition() const { return pathState ? pathState->path_position : 0; }
    float GetPathPositionPrevious() const { return pathState ? pathState->path_positionprevious : 0; }
    float GetPathSpeed() const { return pathState ? pathState->path_speed : 0; }
    float GetPathScale() const { return pathState ? pathState->path_scale : 0; }
    float GetPathOrientation() const { return pathState ? pathState->path_orientation : 0; }
    int32_t GetPathEndAction() const { return pathState ? pathState->path_endaction : 0; }
    int32_t GetTimelineIndex() const { return pathState ? pathState->timeline_index : -1; }
    float GetTimelinePosition() const { return pathState ? pathState->timeline_position : -1; }
    float GetTimelineSpeed() const { return pathState ? pathState->timeline_speed : -1; }

    // --- derived state ---
    void UpdateDirectionSpeed();
    void UpdateHVFromDirection();
    void UpdateSimpleDrawFlag();
    void ApplyFrictionGravity();
    // --- paths (path/path_following.cpp) ---
    // Puts the instance on path (a path below 0 only sets path_index): a missing path or one without
    // length leaves path_index -1; a negative scale ends the path once speed, position and scale are
    // set. Relative: the path starts where the instance stands; else the instance moves to the path's
    // point at its end of departure.
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                   int32_t endAction);
    // Moves the instance one step along its path and applies the end action at an end; true when an
    // end was reached with a speed other than 0. Nothing (false) without a path of positive length, and
    // with a path_scale of 0.
    bool FollowPath();
    // Sets the box-dirty flag and queues the instance for the collision tree.
    void MarkDirty();
    // Queues the instance in the moved-instance and collision-event queues.
    void MarkMoved();
    // Queues the instance for collision events when its object has them.
    void QueueCollisionEvents();
    // image_index; with a skeleton record it is first rescaled by new / old image count when the
    // animation's frame count changed since the count was last taken (the record's last frame with
    // it), so that the animation keeps its place.
    float GetImageIndex();
    // The image count of the sprite (a skeleton sprite's: the frames of its animation on track 0); 0
    // without a sprite. Reading it changes nothing.
    float GetImageNumber() const;
    // The skeleton record of a skeleton sprite's instance, made on first need; null for other sprites.
    CSkeletonInstance* GetSkeletonInstance();
    // Frees the skeleton record (after the pose in progress, when one is).
    void ReleaseSkeleton();
    // The sprite that gives the collision shape: mask_index when it is 0 or more, else sprite_index.
    int32_t GetMaskSpriteIndex() const { return mask_index >= 0 ? mask_index : sprite_index; }

    // --- lifecycle (instance_lifecycle.cpp) ---
    // The instance with that id, whatever its state; null for a negative id or none.
    static CInstance* Find(int32_t instanceId);
    // The instance becomes one of another object; its physics object goes, and a body is built from the
    // new object's physics settings when they ask for one.
    void ChangeObject(int32_t objectIndex);
    // The first half of applying the change: the instance leaves the lists of the object it was changed
    // from (Run_ApplyPendingChanges then puts it in its new object's, from links made ahead). Asks for
    // no memory.
    void LeaveChangedFromObject();
    // The object whose lists hold the instance while it is on its room's active list: until a pending
    // change is applied, the object it was changed from.
    CObject* ListedObject() const;
    void Deactivate();
    void Activate();
    void CopyFrom(CInstance* source, bool link);
    void RemoveFromLists();
    // Whether withLink was already in the with-collection list; either way it ends up last there.
    bool LinkLast();
    // Takes the instance out of the with-collection list.
    void UnlinkWith();

    // --- bounding box and collision tests (instance_collision.cpp) ---
    // The box from the mask sprite (its nine-slice box when it has one), or, for an instance whose
    // skeleton gives its shape, the bounds of the skeleton's polygons (then always tested precisely);
    // with updateTree the instance's tree entry follows.
    void ComputeBoundingBox(bool updateTree);
    // The box brought up to date (recomputed into the tree when it is dirty).
    void RefreshBox();
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    // An instance whose skeleton gives its shape (either one) hands over to CollisionSkeleton.
    bool CollisionInstance(CInstance* other, bool refreshBoxes);
    // The test of an instance whose skeleton gives its shape against another: the boxes (with the
    // point tolerance) decide unless precise is set and either sprite is precise; then the skeleton's
    // polygons against the other's skeleton or mask.
    bool CollisionSkeleton(CInstance* other, bool precise);
    void GetOrientedBox(OrientedBox* out) const;

    // Fields in record order. `flags` is the instance's own flags word; the script object's flags
    // stay reachable as QXObjectBase::flags.
    int64_t createStamp;
    CObject* object = nullptr;
    void* physicsObject = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    QXObjectBase* sequenceInstance = nullptr;
    uint32_t flags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t id = 0;
    int32_t object_index = 0;
    int32_t sprite_index = -1;
    float sequencePosition = 0;
    float sequencePositionPrevious = 0;
    float sequenceSpeedScale = 1.0f;
    float image_index = 0;
    float image_speed = 1.0f;
    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xFFFFFF;
    float x = 0, y = 0;
    float xstart = 0, ystart = 0;
    float xprevious = 0, yprevious = 0;
    float direction = 0;
    float speed = 0;
    float friction = 0;
    float gravity_direction = 270;
    float gravity = 0;
    float hspeed = 0, vspeed = 0;
    float bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t alarm[12];
    int64_t destroyFrame = -1;
    CInstancePathState* pathState = nullptr;
    CCode* creationCode = nullptr;
    CCode* preCreateCode = nullptr;
    CObject* changedFromObject = nullptr;
    int32_t layerId = -1;
    int32_t mask_index = -1;
    uint16_t mouseOverState = 2;
    CInstance* roomNext = nullptr;
    CInstance* roomPrevious = nullptr;
    CInstanceLink collisionEventLink;
    CInstanceLink movedLink;
    CInstanceLink withLink;
    float depth = 0;
    float imageFrameCount = -1;
    int32_t collisionStamp = -1;

  private:
    // Set once RemoveFromLists has run, or from the start for an instance made without linking until
    // a linking copy: the instance is in no engine list, so freeing it (possibly on the collector's
    // thread) touches no shared state.
    bool m_unlinked = false;

    CInstancePathState* EnsurePathState();
    // Replaces the variable map with one holding copies of the source's variables (strings, arrays
    // and structs shared).
    void CopyVariablesFrom(CInstance* source);
    CInstanceBox Box() const { return {bbox_left, bbox_top, bbox_right, bbox_bottom}; }
    // What every shape test does first: a skeleton's bounds taken for its current pose, then a dirty
    // box recomputed into the tree.
    void PrepareShape();
    // The mask sprite when it exists and has frames.
    CSprite* CollisionSprite() const;
};

// Alarm i (0..11); -1 for any other index.
int32_t Instance_GetAlarm(const CInstance* instance, int32_t index);
// Sets alarm i (0..11); other indices do nothing.
void Instance_SetAlarm(CInstance* instance, int32_t index, int32_t value);
// Adds the motion vector (degrees, speed) to hspeed and vspeed and recomputes direction and speed.
void Instance_MotionAdd(CInstance* instance, float direction, float speed);
// Deletes every instance of the id map and empties it (shut-down).
void Instance_DeleteAll();
// The collector's root source of the instance layer: the class object that instances take as their
// prototype, for as long as new instances are given it.
void Instance_CollectRoots(GCGeneration& record);
// Reached as an instance has been deleted (on the collector's thread, for the last ones): the main thread
// may make an instance at any moment.
extern InterleavePoint g_InstanceGonePoint;
// The depth something drawn on behalf of self takes: self's depth when self is an instance, else the
// current draw depth.
float Instance_GetDrawDepth(const QXObjectBase* self);

// The process-wide dispatch stamp: every instance records it at construction; each dispatch pass
// takes its value and raises it, so instances created during a pass wait for the next one.
extern int64_t g_DispatchStamp;

// The number an instance converts to: its id (installed as the value layer's instance-id reader).
int32_t Instance_IdOf(const QXObjectBase* instance);
