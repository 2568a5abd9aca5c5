/*
 * Keeps the live items in the slots below count, growing the array before a push that would
 * overrun it and blanking each slot that a pop leaves.
 */
#include "builtins/ds/ds_stack.h"

#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_value.h"

CDS_Stack::~CDS_Stack() {
    Clear();
}

void CDS_Stack::Push(const RValue* value) {
    if (count >= capacity) {
        // Refused growth drops the push, with count and capacity unchanged.
        if (!DS_ResizeSlots(&items, int64_t{count} + 16)) return;
        capacity = count + 16;
    }
    DS_StoreHeld(&items[count], value, {&proxy, DS_KIND_STACK, this});
    ++count;
}

bool CDS_Stack::Pop(RValue* out) {
    if (count == 0) return false;
    --count;
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    *out = items[count];
    // The plain copy moved the item's reference to *out, so the slot is blanked without a release;
    // otherwise two owners would release it.
    RValue_SetUndefined(&items[count]);
    return true;
}

RValue* CDS_Stack::Top() const {
    return count > 0 ? &items[count - 1] : nullptr;
}

void CDS_Stack::Clear() {
    for (int32_t i = 0; i < count; ++i)
        DS_RemoveValue(&items[i]);
    (void)DS_ResizeSlots(&items, 0); // a size of 0 frees
    count = capacity = 0;
    DS_DetachProxy(&proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (DS_CopySlots(&items, &capacity, source->items, source->capacity, source->proxy,
                     {&proxy, DS_KIND_STACK, this}))
        count = source->count;
}
