// A room's instances: the active list (creation order) and the deactivated list, both doubly linked
// through the instances' roomNext and roomPrevious links, with creation, linking, deletion, the moves
// between the lists, the end-of-frame purge and the release of a whole list. A run-time room (CRoom,
// room/room.h) is one; the instance layer reaches the current room's instances through Room_Current.
//
// An instance is on at most one list of one room. With the collector enabled, instances are rooted
// in the collector's root container while they belong to a room, and a room only unroots them; with
// it disabled, the room deletes them.
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>

class CInstance;
class CLayer;
class CPhysicsWorld;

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
    // Releases both lists.
    virtual ~CRoomInstances();
    CRoomInstances(const CRoomInstances&) = delete;
    CRoomInstances& operator=(const CRoomInstances&) = delete;

    // A new instance with the next instance id, linked into this room. The caller checks that the
    // object exists; the instance is made regardless.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    // CreateInstance with the depth set, refused for a managed object while the managed write guard is
    // raised (NewCheckedInstance).
    CInstance* AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    // Roots the instance with the collector, appends it to the active list, enters it in the id map,
    // puts it on a layer (PlaceOnLayer), marks its object collision-tracked when an ancestor has
    // collision events or is tracked, and files it for the collision tree. Refused memory that raises on
    // the way leaves the instance in none of these, nor in its object's lists, and frees it as
    // Release does.
    void LinkInstance(CInstance* instance);
    // Removes the instance from the id map; with the collector, takes it out of every engine list,
    // unroots it when dropRoot is set and unlinks it (the collector frees it); without, unlinks and
    // deletes it.
    void DeleteInstance(CInstance* instance, bool dropRoot);
    // Unlinks an instance that is being freed elsewhere from whichever list of this room holds it.
    void RemoveDeactivated(CInstance* instance);
    // A persistent instance that moves on to the next room: out of the id map, the pending lists,
    // the collision tree, its object's lists and this room's list, still rooted and still knowing its
    // object.
    void DeletePersistentCarried(CInstance* instance);
    // After activation changes: deactivated instances that are active again move to the tail of the
    // active list (rejoining their objects' lists), then active instances that are deactivated move
    // to the tail of the deactivated list (leaving them), flagged 0x80000.
    void UpdateActiveLists();
    // End-of-frame purge. Marked instances whose destruction frame lies before the limit (the last
    // frame that rollback confirmed, or the frame after the current one with useCurrentFrame) are
    // destroyed, with their Destroy event when flagged 0x400000, else with Clean Up only; then every
    // dead instance of both lists is freed.
    // More than 250 deaths delete the collision tree first and rebuild it afterwards. The death count
    // returns to 0.
    void Clean(bool useCurrentFrame);
    // Game end: Clean Up (12, 0) on every live persistent instance of the active list that existed when
    // the walk began and whose destruction has not started; each is marked as being destroyed (0x80)
    // before its event.
    void CleanUpPersistent();
    // Releases every managed instance of the active list (its persistent flag cleared first).
    void UnmapManagedInstances();
    // Release every instance of one list: out of the id map, then freed (or unlinked and unrooted
    // with the collector). The active list's instances also leave the three pending lists.
    void ReleaseActive();
    void ReleaseDeactivated();

    // The room's layers, which the room layer above keeps: an instance joins them when it is linked
    // (on the given layer, or with none on the layer its layer id or depth selects), leaves them
    // whenever it leaves the room, and is re-placed after activation and depth changes. The base
    // rooms have no layers. A room that overrides these releases its lists itself before the base
    // destructor runs.
    virtual void PlaceOnLayer(CInstance* instance, CLayer* layer);
    // The room's layer with that id or that name (case-insensitive); null when there is none.
    virtual CLayer* FindLayer(int32_t id);
    virtual CLayer* FindLayerByName(const char* name);
    // A new instance with the next instance id at the layer's depth, linked into this room on that
    // layer; null (and nothing made) without a layer.
    [[nodiscard]] virtual CInstance* AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
    virtual void RemoveFromLayer(CInstance* instance);
    virtual void ActivationChanged(CInstance* instance);
    virtual void DepthChanged(CInstance* instance);
    // The room's size in pixels, which the room layer above keeps; the base rooms have no size.
    virtual int32_t Width() const { return 0; }
    virtual int32_t Height() const { return 0; }
    // The room's speed in frames per second, which the room layer above keeps; the base rooms have none.
    virtual int32_t Speed() const { return 0; }

    uint8_t persistent = 0; // the room keeps its state when the game leaves it
    CRoomInstanceList active;
    CRoomInstanceList deactivated;
    // The room's physics world (owned by the room layer above, which deletes it with the room's
    // contents); null when the room has none.
    CPhysicsWorld* world = nullptr;

  protected:
    // LinkInstance onto the given layer (null: the layer the instance's layer id or depth selects).
    void LinkInstanceOn(CInstance* instance, CLayer* layer);
    // A new instance with the next instance id at depth, not yet linked. One of a managed object while
    // the managed write guard is raised is refused (Instance_CheckManagedCreation) and freed before the
    // error goes on: the room never holds it. With errors muted it is made all the same.
    CInstance* NewCheckedInstance(float x, float y, float depth, int32_t objectIndex);

  private:
    // Unlinks the instance from its list and frees it or leaves it to the collector.
    void Release(CInstance* instance, CRoomInstanceList& list, bool dropRoot);
};

// The instance ids: from 100001 (ids up to 100000 name objects) to INT32_MAX, then from 100001 again;
// Last() is the last id handed out, as the game data and saved games hold it.
constexpr int32_t kRoomFirstInstanceId = 100001;
extern CIdCounter Room_InstanceIds;
// The next instance id, passing over ids that instances in the id map hold.
int32_t Room_TakeInstanceID();
// Deaths counted for the purge and instances waiting for deferred destruction.
extern int32_t Room_DeathCount;
extern int32_t Room_MarkedCount;
// More deaths than this in one purge rebuild the collision tree instead of removing each entry.
constexpr int32_t kRoomPurgeRebuildThreshold = 250;
// The current room's instances: null before the first room starts.
extern CRoomInstances* Room_Current;
