// RefDynamicArrayOfRValue: a script array, a collected object that also carries a reference count
// and an owner. The count and the owner decide when a writer must copy the array first
// (copy-on-write); they never free it, only the collector does. Counts are touched by the main
// thread only and take no lock.
#pragma once

#include <cstdint>

#include "runtime/qx_object.h"

struct RValue;

// Array flags: the array refuses every write.
constexpr uint32_t REFARRAY_IMMUTABLE = 1;

class RefDynamicArrayOfRValue : public QXObjectBase {
  public:
    int32_t refCount = 1;
    uint32_t flags = 0;
    // length elements from the memory manager, null when empty; new elements read as the number 0.
    RValue* items = nullptr;
    // The instance or struct on whose behalf the array was created or last copied; null when unowned.
    QXObjectBase* owner = nullptr;
    int32_t length = 0;
};
