// RefDynamicArrayOfRValue: a script array, a collected object that also carries a reference count
// and an owner. The count and the owner decide when a writer must copy the array first
// (copy-on-write); they never free it, only the collector does. Counts are touched by the main
// thread only and take no lock.
#pragma once

#include <cstdint>

#include "runtime/qx_object.h"

class RefDynamicArrayOfRValue : public QXObjectBase {
  public:
    int32_t refCount = 1;
    // The instance or struct on whose behalf the array was created or last copied; null when unowned.
    QXObjectBase* owner = nullptr;
};
