// The pending lists: instances whose activation, object or depth changed during the current phase.
// A phase may keep walking an object's instance list while its events change those; the frame
// applies the lists after each phase (Run_ApplyPendingChanges), in the order activation, object,
// depth.
#pragma once

#include <cstdint>

class CInstance;

// A growable list of distinct instances in insertion order (capacity 32 at first, doubling). A change
// is listed before it is made: a list the heap refuses to grow leaves the change unmade.
struct InstanceList {
    CInstance** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;

    // Makes room for more instances past those listed; false, after the out-of-memory report (which
    // raises where the game handles it), when the heap refuses it.
    [[nodiscard]] bool Reserve(int32_t more);
    // Appends the instance unless it is already listed; false, with nothing listed, as Reserve.
    [[nodiscard]] bool AddOnce(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    // Removes every occurrence, keeping the order of the rest.
    void Remove(const CInstance* instance);
    void Clear() { count = 0; }
    void Free();
    CInstance* operator[](int32_t index) const { return items[index]; }
};

extern InstanceList ActivationChangeList;
extern InstanceList ChangedInstanceList;
extern InstanceList DepthChangedList;

// Takes the instance out of all three lists (an instance that is being freed).
void PendingLists_Forget(const CInstance* instance);
