// The slot walk of debug_values.h.
#pragma once

#include "base/containers/hash.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

// fn receives a pointer to the stored value itself, not to a copy. A slot holding undefined counts
// as set, since RVK_UNSET alone is skipped. A null object gives no calls.
template <typename Fn> void Debug_ForEachSetSlot(QXObjectBase* object, Fn&& fn) {
    if (object == nullptr) return;
    if (object->denseValues != nullptr) {
        for (int32_t id = 0; id < object->denseCount; ++id)
            if (RValue_GetKind(&object->denseValues[id]) != RVK_UNSET) fn(id, &object->denseValues[id]);
    }
    if (object->slotMap != nullptr) {
        object->slotMap->ForEach([&](ObjectSlotMap::Element& entry) {
            if (entry.value != nullptr && RValue_GetKind(entry.value) != RVK_UNSET) fn(entry.key, entry.value);
        });
    }
}
