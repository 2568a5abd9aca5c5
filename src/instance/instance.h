// CInstance: the run-time record of one instance of an object, a script object of kind 1. Its user
// variables live in the base's slots; the fields below stand behind built-in instance variables and
// the lists that dispatch and target walks read. Main thread only.
#pragma once

#include "runtime/ptr_list.h"
#include "runtime/qx_object.h"

#include <cstdint>

class CObject;

// Bits of CInstance::flags.
enum CInstanceFlags : uint32_t {
    INSTANCE_DEAD = 0x1,
    INSTANCE_DEACTIVATED = 0x2,
    INSTANCE_IN_DEACTIVATED_LIST = 0x80000,
    INSTANCE_MARKED = 0x100000, // marked for deferred destruction
    INSTANCE_MANAGED = 0x200000,
    INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000,
};
// An instance with any of these is not live: dispatch, targets and walks skip it.
constexpr uint32_t INSTANCE_NOT_LIVE = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_MARKED;
// An instance with any of these is gone for reads and writes by id.
constexpr uint32_t INSTANCE_GONE = INSTANCE_DEAD | INSTANCE_MARKED;

class CInstance : public QXObjectBase {
  public:
    // An instance of object objectIndex at (x, y) with the given id, registered with the collector;
    // with link set it joins the instance lists of its object. Not yet in any room.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link);

    // The live instance test of dispatch and target walks.
    bool IsLive() const { return (flags & INSTANCE_NOT_LIVE) == 0; }

    // The instance with that id in the instance-id map, whatever its state; null for negative ids
    // and ids without an instance.
    static CInstance* Find(int32_t id);

    // Stores the object index and moves the instance to that object's lists (when link is set). An
    // index without an object leaves the instance without one.
    void SetObjectIndex(int32_t index, bool link);

    CObject* object = nullptr;
    uint32_t flags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t id = 0;
    int32_t objectIndex = 0;
    float x = 0;
    float y = 0;
    CInstance* roomNext = nullptr; // the room's active or deactivated list
    CInstance* roomPrevious = nullptr;
};

// The instance-id map: room creation enters instances, room end of persistent rooms takes them out.
void InstanceIdMap_Insert(CInstance* instance);
void InstanceIdMap_Remove(int32_t id);

// Instances whose object changed during the current phase, and instances whose activation changed
// during it; each added once. The frame applies and empties them after every phase.
extern PtrList ChangedInstanceList;
extern PtrList ActivationChangeList;
