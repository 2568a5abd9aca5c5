#include "runtime/gc/gc_integrity_view.h"

#include "base/memory/memory_manager.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_state.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"

#include <unordered_set>
#include <utility>

namespace {

size_t ViewHash(const void* address) {
    const auto bits = reinterpret_cast<uintptr_t>(address) >> 4;
    return static_cast<size_t>(bits * 0x9E3779B97F4A7C15ull >> 17);
}

// A slot number in the index for an object the table holds that a sweep in progress will free.
constexpr int32_t kCondemnedSlot = -2;

// Storage kept from one view or walk to the next (main thread only): taken by swapping, given back
// the same way, so a view made while another lives simply makes its own.
template <typename T> std::vector<T>& KeptStorage() {
    static std::vector<T> kept;
    return kept;
}

// The state of one walk of the reachable objects.
struct ReachWalk {
    const GCIntegrityView* view;
    GCReachableVisitor* visitor;
    std::vector<uint64_t> seenSlots;
    std::unordered_set<const void*> seenUntracked;
    std::vector<std::pair<QXObjectBase*, int32_t>> pending;
    QXObjectBase* holder = nullptr;
    int32_t holderSlot = -1;

    void Enter(QXObjectBase* object) {
        if (object == nullptr) return;
        const int32_t slot = view->SlotOf(object);
        if (slot >= 0) {
            uint64_t& word = seenSlots[static_cast<size_t>(slot) >> 6];
            const uint64_t bit = uint64_t{1} << (slot & 63);
            if ((word & bit) != 0) return;
            word |= bit;
            visitor->Reached(object, slot);
            pending.emplace_back(object, slot);
            return;
        }
        if (!seenUntracked.insert(object).second) return;
        if ((object->flags & OBJECT_UNTRACKED) == 0) {
            visitor->Lost(holder, holderSlot, object);
            return;
        }
        visitor->Reached(object, -1);
        pending.emplace_back(object, -1);
    }

    static void OnReference(QXObjectBase* target, void* user) {
        auto& walk = *static_cast<ReachWalk*>(user);
        if (target == nullptr) return;
        walk.visitor->Reference(walk.holder, walk.holderSlot, target, walk.view->SlotOf(target));
        walk.Enter(target);
    }

    // A member of a remembered or kept set: a sweep in progress may have found it unreachable, and then
    // the set no longer counts (the sweep takes it out as it frees it).
    void EnterMember(void* member) {
        if (view->SlotOf(member) == -1 && view->Condemned(member)) return;
        Enter(static_cast<QXObjectBase*>(member));
    }

    void Drain() {
        while (!pending.empty()) {
            const auto [object, slot] = pending.back();
            pending.pop_back();
            holder = object;
            holderSlot = slot;
            GC_VisitReferences(object, OnReference, this);
        }
        holder = nullptr;
        holderSlot = -1;
    }
};

} // namespace

GCIntegrityView::GCIntegrityView() : m_capacity(g_GC.slots.capacity) {
    m_entries.swap(KeptStorage<Entry>());
    size_t held = 0;
    for (int32_t slot = 0; slot < m_capacity; ++slot)
        held += g_GC.slots.objects[slot] != nullptr ? 1 : 0;
    size_t size = 16;
    while (size < held * 2)
        size <<= 1;
    m_entries.assign(size, Entry{nullptr, -1});
    m_mask = size - 1;
    for (int32_t slot = 0; slot < m_capacity; ++slot) {
        QXObjectBase* object = g_GC.slots.objects[slot];
        if (object == nullptr) continue;
        const int32_t noted = GC_GetSlotObject(slot) == nullptr ? kCondemnedSlot : slot;
        size_t index = ViewHash(object) & m_mask;
        while (m_entries[index].address != nullptr && m_entries[index].address != object)
            index = (index + 1) & m_mask;
        // An address the table holds twice keeps its first slot; the checker reports the second.
        if (m_entries[index].address == nullptr) m_entries[index] = Entry{object, noted};
    }
}

GCIntegrityView::~GCIntegrityView() {
    m_entries.swap(KeptStorage<Entry>());
}

int32_t GCIntegrityView::Find(const void* address) const {
    if (address == nullptr) return -1;
    size_t index = ViewHash(address) & m_mask;
    while (m_entries[index].address != nullptr) {
        if (m_entries[index].address == address) return m_entries[index].slot;
        index = (index + 1) & m_mask;
    }
    return -1;
}

int32_t GCIntegrityView::SlotOf(const void* address) const {
    const int32_t slot = Find(address);
    return slot >= 0 ? slot : -1;
}

bool GCIntegrityView::Condemned(const void* address) const {
    return Find(address) == kCondemnedSlot;
}

QXObjectBase* GCIntegrityView::ObjectAt(int32_t slot) const {
    return slot >= 0 && slot < m_capacity ? GC_GetSlotObject(slot) : nullptr;
}

int GCIntegrityView::SettledGeneration(int32_t slot) const {
    const int generation = g_GC.slots.generations[slot];
    if (g_GC.passInProgress && g_GC.stage == GCStage::Promote && generation < g_GC.passGeneration - 1 &&
        slot >= g_GC.cursor && slot <= g_GC.promoteLast)
        return generation + 1;
    return generation;
}

void GCIntegrityView::WalkReachable(GCReachableVisitor& visitor) const {
    ReachWalk walk{this, &visitor, {}, {}, {}};
    walk.seenSlots.swap(KeptStorage<uint64_t>());
    walk.pending.swap(KeptStorage<std::pair<QXObjectBase*, int32_t>>());
    walk.seenSlots.assign((static_cast<size_t>(m_capacity) + 63) / 64, 0);
    walk.Enter(g_GC.globalObject);
    walk.Enter(g_GC.rootContainer);
    GCGeneration roots;
    GC_CollectEngineRoots(roots);
    for (uint32_t i = 0; i < roots.rootCount; ++i)
        walk.Enter(roots.roots[i]);
    MemoryManager_Free(roots.roots);
    const auto enterSet = [&walk](CIncrementalPtrSet* set) {
        if (set != nullptr) set->ForEach([&walk](CPtrSet::Element& entry) { walk.EnterMember(entry.value); });
    };
    for (const GCGeneration& generation : g_GC.generations)
        enterSet(generation.remembered);
    enterSet(g_GC.mergeFrom);
    enterSet(g_GC.youngKept);
    walk.Drain();
    walk.seenSlots.swap(KeptStorage<uint64_t>());
    walk.pending.swap(KeptStorage<std::pair<QXObjectBase*, int32_t>>());
}
