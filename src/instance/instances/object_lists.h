// The per-event object lists: for each event type 0..14 and subtype slot 0..255, the indices of the
// objects whose event table holds (type, subtype), in ascending index order, so that a phase visits
// only objects that have its event. Built at game start, rebuilt when events or parents change.
// With them, the collision-pair set: every pair of objects linked by a Collision event.
#pragma once

#include <cstdint>
#include <functional>

struct ObjectEventList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// Rebuilds every list, then CreateColPairs.
void ObjectLists_Build();
// Fills the lists of one type for subtypes 0..highest.
void ObjectLists_AddType(int32_t type, int32_t highestSubtype);
// The list of (type, subtype); an empty list outside 0..14 x 0..255.
const ObjectEventList& ObjectLists_Get(int32_t type, int32_t subtype);
// Frees every list and empties the pair set (shut-down).
void ObjectLists_Free();
// Marks both objects of every Collision event with COBJECT_COLLISION_EVENTS; fills the pair set when
// bit 57 of the header's usage bits is set or some object is managed or uses physics.
void CreateColPairs();
// Whether the pair set holds the two objects (in either order).
bool CollisionPairs_Contains(int32_t a, int32_t b);
// Calls visit(smaller index, larger index) for every pair of the set.
void CollisionPairs_ForEach(const std::function<void(int32_t, int32_t)>& visit);
