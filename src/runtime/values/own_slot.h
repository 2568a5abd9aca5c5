// Finding an object's own slot for a variable id, inline for the interpreter's hot paths; the
// out-of-line QXObjectBase::FindSlot and Variable_FindOwnSlot answer through these.
#pragma once

#include <cstdint>

#include "base/containers/hash.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

// The own slot-map slot, or null.
inline RValue* Object_FindMapSlot(const QXObjectBase* object, int32_t id) {
    if (object->slotMap == nullptr) return nullptr;
    ObjectSlotMap::Element* entry = object->slotMap->Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

// The dense value at id when the object has a dense array holding it, else the own slot-map slot;
// null when there is none. Neither is created.
inline RValue* Object_FindOwnSlot(QXObjectBase* object, int32_t id) {
    if (object->denseValues != nullptr && id >= 0 && id < object->denseCount) return &object->denseValues[id];
    return Object_FindMapSlot(object, id);
}
