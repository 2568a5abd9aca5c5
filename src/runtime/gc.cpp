/*
 * Keeps the owner stack in one growable array: a push appends, a pop only lowers the count, and
 * the last entry is the current owner. Popped storage stays allocated for later pushes.
 */
#include "runtime/gc.h"

#include "runtime/memory_manager.h"

bool g_GCEnabled = true;

namespace {

struct OwnerStack {
    QXObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
OwnerStack s_owners;

} // namespace

void GC_PushOwner(QXObjectBase* owner) {
    if (!g_GCEnabled) return;
    if (s_owners.count == s_owners.capacity) {
        // Capacity runs 1, 2, 4, 8, so deep nesting seldom reallocates.
        const int32_t capacity = s_owners.capacity == 0 ? 1 : s_owners.capacity * 2;
        void* grown =
            MemoryManager_Realloc(s_owners.items, sizeof(QXObjectBase*) * capacity, __FILE__, __LINE__);
        if (grown == nullptr) return;
        s_owners.items = static_cast<QXObjectBase**>(grown);
        s_owners.capacity = capacity;
    }
    s_owners.items[s_owners.count++] = owner;
}

void GC_PopOwner() {
    GC_PopOwners(1);
}

void GC_PopOwners(int32_t n) {
    if (n <= 0) return;
    // Popping 5 from a stack of 3 leaves 0, so the count cannot turn negative.
    s_owners.count = n >= s_owners.count ? 0 : s_owners.count - n;
}

QXObjectBase* GC_GetCurrentOwner() {
    return s_owners.count > 0 ? s_owners.items[s_owners.count - 1] : nullptr;
}

void GC_WriteBarrier(QXObjectBase* holder, QXObjectBase* target) {
    if (!g_GCEnabled || holder == nullptr || target == nullptr) return;
    // Objects carry no generations and no pass runs yet, so there is nothing to record.
}
