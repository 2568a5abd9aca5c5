/*
 * Runs a queue over one slot array with two moving positions: Enqueue stores at end, Dequeue takes
 * from head, and the space left behind is reclaimed by moving the items down now and then. Slots
 * outside the live range stay valid values, since Clear and copying visit the whole capacity.
 */
#include "builtins/ds/ds_queue.h"

#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_value.h"

#include <cstring>

namespace {

// A queue's head may pass 16 and half its end before its items move to the front.
constexpr int32_t kCompactAfter = 16;

} // namespace

CDS_Queue::~CDS_Queue() {
    Clear();
    (void)DS_ResizeSlots(&items, 0); // a size of 0 frees
}

void CDS_Queue::Enqueue(const RValue* value) {
    if (end >= capacity) {
        if (!DS_ResizeSlots(&items, int64_t{end} + 16)) return;
        capacity = end + 16;
    }
    DS_StoreHeld(&items[end], value, {&proxy, DS_KIND_QUEUE, this});
    ++end;
}

bool CDS_Queue::Dequeue(RValue* out) {
    if (head == end) return false;
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    *out = items[head];
    // The content moved to *out without a new reference, so the slot is overwritten and not
    // released.
    RValue_SetReal(&items[head], 0);
    ++head;
    // With end 20, the dequeue that brings head to 17 moves slots 17 to 19 to 0 to 2, zeroes 3 to
    // 19 and leaves end 3. The zeroed slots are not released, as their content has moved.
    if (head > kCompactAfter && head > end / 2) {
        const int32_t remaining = end - head;
        std::memmove(items, items + head, sizeof(RValue) * static_cast<size_t>(remaining));
        for (int32_t i = remaining; i < end; ++i)
            RValue_SetReal(&items[i], 0);
        end = remaining;
        head = 0;
    }
    return true;
}

RValue* CDS_Queue::Head() const {
    return head != end ? &items[head] : nullptr;
}

RValue* CDS_Queue::Tail() const {
    return head != end ? &items[end - 1] : nullptr;
}

void CDS_Queue::Clear() {
    for (int32_t i = 0; i < capacity; ++i)
        DS_RemoveValue(&items[i]);
    end = head = capacity = 0;
    DS_DetachProxy(&proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (!DS_CopySlots(&items, &capacity, source->items, source->capacity, source->proxy,
                      {&proxy, DS_KIND_QUEUE, this}))
        return;
    // Set only after the copy succeeded, so a refusal keeps the old positions with the old items.
    end = source->end;
    head = source->head;
}
