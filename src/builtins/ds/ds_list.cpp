/*
 * Keeps a list's values in one block of slots, with count marking the live ones and capacity the
 * room. Methods that need room get it through Resize before they change an item or the count, so a
 * refusal leaves the list as it was. Values go in through Store, which names the list as owner for
 * the collector proxy, while moves within the block copy raw slots and leave reference counts
 * alone. A moved item's old slot must therefore be overwritten without being released.
 */
#include "builtins/ds/ds_list.h"

#include "base/numbers/random.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <cstring>

CDS_List::~CDS_List() {
    // Clear keeps the storage, so the slots are freed separately.
    Clear();
    (void)DS_ResizeSlots(&items, 0); // a size of 0 frees
}

bool CDS_List::Resize(int64_t slots) {
    if (!DS_ResizeSlots(&items, slots)) return false;
    capacity = static_cast<int32_t>(slots);
    return true;
}

void CDS_List::Store(RValue* slot, const RValue* value) {
    DS_StoreHeld(slot, value, {&proxy, DS_KIND_LIST, this});
}

void CDS_List::ProxyFor(const RValue* value) {
    if (DS_IsCollectable(value)) (void)DS_EnsureProxy(&proxy, DS_KIND_LIST, this);
}

void CDS_List::Add(const RValue* value) {
    // A refused resize drops the value without an error; callers can tell only by the unchanged
    // count, as DsList_AddMapLocked does.
    if (count >= capacity && !Resize(int64_t{count} + std::max(16, capacity / 8))) return;
    Store(&items[count], value);
    ++count;
}

bool CDS_List::AddAll(const RValue* values, int32_t n) {
    // The room the adds one by one would end with, made before the first: a refusal adds none.
    int64_t slots = capacity;
    // Replays the growth of Add. An empty list given 20 values gets 16 slots at item 0 and 32 at
    // item 16, so one resize to 32 is enough.
    for (int64_t at = count; at < int64_t{count} + n; ++at)
        if (at >= slots) slots = at + std::max<int64_t>(16, slots / 8);
    if (slots > capacity && !Resize(slots)) return false;
    for (int32_t i = 0; i < n; ++i)
        Add(&values[i]);
    return true;
}

void CDS_List::Reserve(int32_t slots) {
    // A room refused leaves the list as it was: each add then grows it itself.
    if (slots > capacity) (void)Resize(slots);
}

void CDS_List::Insert(int32_t index, const RValue* value) {
    if (index < 0 || index > count) return;
    if (count >= capacity && !Resize(int64_t{count} + 16)) return;
    ProxyFor(value);
    // The ranges overlap, hence memmove. An index equal to count moves nothing, which makes the
    // insert an append.
    std::memmove(&items[index + 1], &items[index], sizeof(RValue) * static_cast<size_t>(count - index));
    RValue_SetReal(&items[index], 0); // the moved item's old slot holds no reference of its own now
    Store(&items[index], value);
    ++count;
}

bool CDS_List::Set(int32_t index, const RValue* value, RValue* previous) {
    if (index < 0) {
        Code_RaiseError("DS_LIST index is negative (%d)\n", index);
        return false;
    }
    if (index >= count) {
        // The sums are 64-bit because an index near INT32_MAX would overflow. With a capacity of
        // 16, setting index 15 past the count already grows the storage to 32.
        if (index + int64_t{1} >= capacity && !Resize(index + int64_t{17})) return false;
        ProxyFor(value);
        count = index + 1;
    }
    // The old value is copied out before the store below replaces it.
    if (previous != nullptr) DS_StoreValue(previous, &items[index]);
    Store(&items[index], value);
    return true;
}

void CDS_List::Replace(int32_t index, const RValue* value) {
    if (index < 0 || index >= count) return;
    Store(&items[index], value);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= count) return;
    DS_RemoveValue(&items[index]);
    std::memmove(&items[index], &items[index + 1], sizeof(RValue) * static_cast<size_t>(count - index - 1));
    // After the move the last slot still carries the bits of the item now one place lower. It is
    // overwritten, not released, as that reference belongs to the moved item.
    RValue_SetReal(&items[count - 1], 0);
    --count;
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < count; ++i)
        if (RValue_Compare(&items[i], value, g_DSPrecision, false) == 0) return i;
    return -1;
}

RValue* CDS_List::GetItem(int32_t index) const {
    return index >= 0 && index < count ? &items[index] : nullptr;
}

void CDS_List::Clear() {
    DsMutexLock lock;
    walking = true;
    for (int32_t i = 0; i < count; ++i) {
        // The mark is on the value itself, so the nested container must be destroyed before the
        // value is released.
        DS_DestroyMarked(&items[i], this);
        DS_RemoveValue(&items[i]);
    }
    count = 0;
    DS_DetachProxy(&proxy);
    walking = false;
}

void CDS_List::Assign(const CDS_List* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // The whole capacity is copied, not just the live items; the count follows only when the copy
    // succeeded.
    if (DS_CopySlots(&items, &capacity, source->items, source->capacity, source->proxy,
                     {&proxy, DS_KIND_LIST, this}))
        count = source->count;
}

void CDS_List::Sort(bool ascending) {
    DS_SortValues(items, count, ascending ? 1 : -1);
}

void CDS_List::Shuffle() {
    if (count == 0) return;
    // The 64-bit bound holds 8 x count for counts from 268435456 up, where 32 bits would overflow.
    // Both draws may name the same slot, which changes nothing.
    for (int64_t i = 0; i < int64_t{8} * count; ++i) {
        const uint32_t a = Random_IRandom(count);
        const uint32_t b = Random_IRandom(count);
        std::swap(items[a], items[b]);
    }
}
