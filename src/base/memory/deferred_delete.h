// Objects whose deletion waits for idle time: 26 lists that other subsystems fill with objects they
// are done with, and that the frame drains while it would otherwise sleep. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t DEFERRED_DELETE_LIST_COUNT = 26;

// An object that can wait on a list; deleting it (through its virtual destructor) is the drain's work.
class DeferredDeleteObject {
  public:
    DeferredDeleteObject() = default;
    virtual ~DeferredDeleteObject() = default;
    DeferredDeleteObject(const DeferredDeleteObject&) = delete;
    DeferredDeleteObject& operator=(const DeferredDeleteObject&) = delete;

    DeferredDeleteObject* deferredNext = nullptr;
    DeferredDeleteObject* deferredPrevious = nullptr;
};

// The head of each list (null when empty).
extern DeferredDeleteObject* g_DeferredDeleteLists[DEFERRED_DELETE_LIST_COUNT];

// Puts the object at the head of list n (0..25); the list owns it from then on.
void DeferredDelete_Add(int32_t list, DeferredDeleteObject* object);
