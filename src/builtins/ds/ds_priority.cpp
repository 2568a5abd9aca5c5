/*
 * Keeps values and their priorities in two parallel arrays and finds entries by scanning them.
 * Lookups by value go through IndexOf and choices by priority through Best; both give an index,
 * which the public methods turn into a slot pointer, a store or a removal. Stores pass the queue's
 * proxy field along, so a collectable value or priority gets an owner. Pointers handed out point
 * into the arrays, so growth, removal, Clear or Assign can make them stale.
 */
#include "builtins/ds/ds_priority.h"

#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_value.h"
#include "runtime/conversions/value_compare.h"

#include <algorithm>

CDS_Priority::~CDS_Priority() {
    Clear();
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    // The capacities change only after both arrays have grown: a refusal of either drops the new
    // entry, and the next Add tries both again. The first Add makes 16 slots and the 17th entry
    // makes 32.
    if (count >= valueCapacity) {
        const int64_t grown = int64_t{count} + 16;
        if (!DS_ResizeSlots(&values, grown) || !DS_ResizeSlots(&priorities, grown)) return;
        valueCapacity = priorityCapacity = count + 16;
    }
    DS_StoreHeld(&values[count], value, {&proxy, DS_KIND_PRIORITY, this});
    DS_StoreHeld(&priorities[count], priority, {&proxy, DS_KIND_PRIORITY, this});
    // Raised last, so an entry whose store raises is not counted.
    ++count;
}

int32_t CDS_Priority::IndexOf(const RValue* value) const {
    for (int32_t i = 0; i < count; ++i)
        if (RValue_Compare(&values[i], value, g_DSPrecision, false) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t index = IndexOf(value);
    if (index >= 0) DS_StoreHeld(&priorities[index], priority, {&proxy, DS_KIND_PRIORITY, this});
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
    const int32_t index = IndexOf(value);
    return index >= 0 ? &priorities[index] : nullptr;
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t index = IndexOf(value);
    if (index >= 0) RemoveAt(index);
}

int32_t CDS_Priority::Best(int32_t sign) const {
    if (count == 0) return -1;
    int32_t best = 0;
    // Multiplying by sign turns one test into both searches. With priorities 3, 7, 7, Best(1)
    // moves to index 1 and stays there, since the equal one at index 2 gives 0; Best(-1) stays at
    // index 0.
    for (int32_t i = 1; i < count; ++i)
        if (RValue_Compare(&priorities[i], &priorities[best], g_DSPrecision, false) * sign > 0) best = i;
    return best;
}

RValue* CDS_Priority::FindMax() const {
    const int32_t best = Best(1);
    return best >= 0 ? &values[best] : nullptr;
}

RValue* CDS_Priority::FindMin() const {
    const int32_t best = Best(-1);
    return best >= 0 ? &values[best] : nullptr;
}

void CDS_Priority::DeleteMax(RValue* out) {
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    RValue_SetReal(out, 0);
    const int32_t best = Best(1);
    if (best < 0) return;
    // The copy is taken before RemoveAt releases the slot's own content.
    DS_StoreValue(out, &values[best]);
    RemoveAt(best);
}

void CDS_Priority::DeleteMin(RValue* out) {
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    RValue_SetReal(out, 0);
    const int32_t best = Best(-1);
    if (best < 0) return;
    DS_StoreValue(out, &values[best]);
    RemoveAt(best);
}

// Needs 0 <= index < count. With 5 entries and index 1, entry 4 moves into slot 1 and count
// becomes 4, which can change which of several equal priorities is met first.
void CDS_Priority::RemoveAt(int32_t index) {
    DS_RemoveValue(&values[index]);
    DS_RemoveValue(&priorities[index]);
    const int32_t last = count - 1;
    values[index] = values[last];
    priorities[index] = priorities[last];
    // The last slot's content now belongs to slot index, so it is overwritten without a release;
    // releasing it would drop a reference the moved entry still needs.
    RValue_SetReal(&values[last], 0);
    RValue_SetReal(&priorities[last], 0);
    count = last;
}

void CDS_Priority::Clear() {
    // Runs to the capacity and not to count, because Assign also copies the slots past the last
    // entry.
    for (int32_t i = 0; i < valueCapacity; ++i)
        DS_RemoveValue(&values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i)
        DS_RemoveValue(&priorities[i]);
    (void)DS_ResizeSlots(&values, 0); // a size of 0 frees
    (void)DS_ResizeSlots(&priorities, 0);
    count = valueCapacity = priorityCapacity = 0;
    DS_DetachProxy(&proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // Both copies are made before either takes the place of the queue's arrays: running out of memory
    // leaves the queue as it was.
    const DsHolder holder{&proxy, DS_KIND_PRIORITY, this};
    DsSlotCopy valueCopy(source->values, source->valueCapacity, source->proxy != nullptr, holder);
    DsSlotCopy priorityCopy(source->priorities, source->priorityCapacity, source->proxy != nullptr, holder);
    // If only one copy was made, its destructor releases it on this return.
    if (!valueCopy.Made() || !priorityCopy.Made()) return;
    valueCopy.Install(&values, &valueCapacity);
    priorityCopy.Install(&priorities, &priorityCapacity);
    count = source->count;
}
