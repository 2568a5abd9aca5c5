// The per-event object lists: for each event type 0..14 and subtype slot 0..255, the indices of the
// objects whose event table holds (type, subtype), in ascending index order, so that a phase visits
// only objects that have its event. Built at game start, rebuilt when events or parents change.
// With them, the collision-pair set: every pair of objects linked by a Collision event.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

struct ObjectEventList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// The lists and the pair set made aside from the objects' event tables as they are when Make runs;
// they take the place of the current ones at Install. Whatever Make meets, the current lists, the pair
// set and the objects stay as they are; what was made and not installed is freed with the record.
class ObjectListsAside {
  public:
    ObjectListsAside() = default;
    ~ObjectListsAside();
    ObjectListsAside(const ObjectListsAside&) = delete;
    ObjectListsAside& operator=(const ObjectListsAside&) = delete;

    // False when a block was refused and answered with null; a refusal that raises throws.
    [[nodiscard]] bool Make();
    // Replaces the lists and the pair set, marks both objects of every Collision event with
    // COBJECT_COLLISION_EVENTS (CreateColPairs) and writes its console line. Allocates nothing; only
    // after Make answered true.
    void Install();

  private:
    struct Made {
        ObjectEventList* list;
        ObjectEventList made;
    };
    // Makes the lists of one type for subtypes 0..highest.
    bool AddType(int32_t type, int32_t highestSubtype);
    // Makes the pair set (when bit 57 of the header's usage bits is set or some object is managed or
    // uses physics).
    void CreateColPairs();

    std::vector<Made> m_made;
    std::unordered_set<uint64_t> m_pairs;
    int32_t m_objectsWithCollisions = 0;
    int64_t m_pairsMicroseconds = 0;
};

// Rebuilds every list and the pair set, whole or not at all: false when memory was refused (a line on
// the console; the lists and the pair set stay as they were).
[[nodiscard]] bool ObjectLists_Build();
// The list of (type, subtype); an empty list outside 0..14 x 0..255.
const ObjectEventList& ObjectLists_Get(int32_t type, int32_t subtype);
// Frees every list and empties the pair set (shut-down).
void ObjectLists_Free();
// Whether the pair set holds the two objects (in either order).
bool CollisionPairs_Contains(int32_t a, int32_t b);
// Calls visit(smaller index, larger index) for every pair of the set.
void CollisionPairs_ForEach(const std::function<void(int32_t, int32_t)>& visit);
