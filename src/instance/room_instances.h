// A room's instances: the active list (creation order) and the deactivated list, both doubly linked
// through the instances' roomNext and roomPrevious links, with creation, linking, deletion, the moves
// between the lists and the end-of-frame purge. A run-time room (CRoom, room/room.h) is one; the
// instance layer reaches the current room's instances through Room_Current.
#pragma once

#include <cstdint>

class CInstance;

struct CRoomInstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;

    void Append(CInstance* instance);
    void Unlink(CInstance* instance);
    bool Contains(const CInstance* instance) const;
};

class CRoomInstances {
  public:
    CRoomInstances() = default;
    // Frees every instance of both lists.
    ~CRoomInstances();
    CRoomInstances(const CRoomInstances&) = delete;
    CRoomInstances& operator=(const CRoomInstances&) = delete;

    // A new instance with the next instance id, linked into this room. Null when the object does not
    // exist is the caller's check; the instance is made regardless.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    // CreateInstance with the depth set.
    CInstance* AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    // Roots the instance with the collector, appends it to the active list, enters it in the id map,
    // marks its object collision-tracked when an ancestor is, and files it for the collision tree.
    void LinkInstance(CInstance* instance);
    // Unlinks the instance from this room, the id map and every list, and frees it (or leaves it to
    // the collector, dropping its root when dropRoot is set).
    void DeleteInstance(CInstance* instance, bool dropRoot);
    // Unlinks an instance that is being freed elsewhere from whichever list holds it.
    void RemoveDeactivated(CInstance* instance);
    // Moves instances between the lists after activation changes.
    void UpdateActiveLists();
    // End-of-frame purge: marked instances whose destruction frame has come are destroyed; dead
    // instances are removed and freed.
    void Clean(bool useCurrentFrame);

    uint8_t persistent = 0; // the room keeps its instances when the game leaves it
    CRoomInstanceList active;
    CRoomInstanceList deactivated;
};

// The last instance id handed out; new instances take the next.
extern int32_t Room_LastInstanceID;
// Deaths counted for the purge and instances waiting for deferred destruction.
extern int32_t Room_DeathCount;
extern int32_t Room_MarkedCount;
// The current room's instances: null before the first room starts.
extern CRoomInstances* Room_Current;
