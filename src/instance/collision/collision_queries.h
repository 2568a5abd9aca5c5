// The collision, place and position queries behind the built-ins: which instances of a target a
// point, rectangle, ellipse, line or self's moved mask meets, answered through the room's collision
// tree or by walking instance lists.
//
// A target is -3 (all), an object index (its instances and its descendants') or an instance id; only
// live instances are met. Single answers stop at the first instance found (tree order or list order);
// given a list, every instance found is appended in the order found. Objects join the tree lazily:
// the first rectangle, line, place or position query naming them (or all) marks them
// collision-tracked and files their instances; objects with fewer instances than the tree is deep
// are walked. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CObject;
class QXObjectBase;

enum CollisionQueryMode : int32_t {
    COLLISION_QUERY_NONE = -1, // nothing can match
    COLLISION_QUERY_TREE = 1,
    COLLISION_QUERY_WALK = 2,
};

using CollisionHitList = std::vector<CInstance*>;

// Decides how a query of the target runs, filing the target's instances in the tree when it is
// answered from the tree for the first time. *object receives the object record of an object target.
CollisionQueryMode Collision_PrepareTarget(int32_t target, CObject** object);

// The shape queries. self is the instance (or struct) asking, excluded with notMe. Point and ellipse
// always walk the lists. The answer is the first instance met, or null; with hits, every instance met
// is appended and the answer is still the first.
CInstance* Command_CollisionPoint(QXObjectBase* self, float x, float y, int32_t target, bool precise,
                                  bool notMe, CollisionHitList* hits);
CInstance* Command_CollisionRectangle(QXObjectBase* self, float x1, float y1, float x2, float y2,
                                      int32_t target, bool precise, bool notMe, CollisionHitList* hits);
CInstance* Command_CollisionEllipse(QXObjectBase* self, float x1, float y1, float x2, float y2,
                                    int32_t target, bool precise, bool notMe, CollisionHitList* hits);
CInstance* Command_CollisionLine(QXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CollisionHitList* hits);
// The instances of the target that self's mask would overlap with self at (x, y). Self is moved there
// and back: its position, box and flags end bit-identical. Self not an instance raises "current self
// is not an instance" and answers null. With an id target and a list, a hit is appended and the
// answer is null.
CInstance* Command_InstancePlace(QXObjectBase* self, float x, float y, int32_t target,
                                 CollisionHitList* hits);
// True when self at (x, y) would overlap no instance of the target; true without a room, and (after
// the error) for a self that is not an instance.
bool Command_PlaceEmpty(QXObjectBase* self, float x, float y, int32_t target);
// True when self at (x, y) would overlap no solid instance; the same error rule.
bool Command_PlaceFree(QXObjectBase* self, float x, float y);
// True when a live instance of the target (-1 self, -2 other) contains the point, precisely.
bool Command_PositionMeeting(QXObjectBase* self, QXObjectBase* other, float x, float y, int32_t target);

// The rollback code's switches of the tree exclusion mask: managed instances (0x200000) leave the
// tree, or may enter it again; either way the tree is rebuilt from the room's active instances, and the
// objects tracked on demand are forgotten (the next query tracks them again).
void Run_ExcludeManagedInstances();
void Run_IncludeManagedInstances();
