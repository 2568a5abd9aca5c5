/*
 * Keeps script values in one growable array, the oldest at index 0 and the newest at count - 1, so
 * pushing and popping both work at its end. Storing a collectable value first makes the
 * container's proxy, through which the collector reaches the contents. Clearing, which destruction
 * also does, removes the values, gives up the slots and then detaches that proxy.
 */
#include "builtins/ds_stack.h"

#include "builtins/ds_proxy.h"
#include "builtins/ds_value.h"
#include "runtime/gc.h"

CDS_Stack::~CDS_Stack() {
    Clear();
}

void CDS_Stack::Push(const RValue* value) {
    if (count >= capacity) {
        // Room is added 16 slots at a time: a full stack of 16 goes to 32. When the resize fails,
        // count and capacity stay as they were and the value is not pushed.
        if (!DS_ResizeSlots(&items, int64_t{count} + 16)) return;
        capacity = count + 16;
    }
    if (DS_IsCollectable(value)) {
        // The proxy must exist before the store, because it is the owner in force while the
        // collectable value is written.
        GCOwnerScope owner(DS_EnsureProxy(&proxy, DS_KIND_STACK, this));
        DS_StoreValue(&items[count], value);
    } else {
        DS_StoreValue(&items[count], value);
    }
    ++count;
}

bool CDS_Stack::Pop(RValue* out) {
    if (count == 0) return false;
    --count;
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    *out = items[count];
    // The value has moved to out, so the slot is made undefined instead of going through
    // DS_RemoveValue as in Clear; otherwise two places would hold one value.
    RValue_SetUndefined(&items[count]);
    return true;
}

RValue* CDS_Stack::Top() const {
    return count > 0 ? &items[count - 1] : nullptr;
}

void CDS_Stack::Clear() {
    for (int32_t i = 0; i < count; ++i)
        DS_RemoveValue(&items[i]);
    DS_ResizeSlots(&items, 0);
    count = capacity = 0;
    DS_DetachProxy(&proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // Slots the smaller array will lose are emptied while they can still be reached: going from 32
    // slots to a source of 16 removes 16 to 31.
    for (int32_t i = source->capacity; i < capacity; ++i)
        DS_RemoveValue(&items[i]);
    if (!DS_ResizeSlots(&items, source->capacity)) return;
    capacity = source->capacity;
    count = source->count;
    if (proxy == nullptr && source->proxy != nullptr) DS_EnsureProxy(&proxy, DS_KIND_STACK, this);
    GCOwnerScope owner(proxy);
    for (int32_t i = 0; i < capacity; ++i)
        DS_StoreValue(&items[i], &source->items[i]);
}
