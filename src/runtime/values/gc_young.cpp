#include "runtime/values/gc_young.h"

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "runtime/values/gc_roots.h"
#include "runtime/values/gc_state.h"
#include "runtime/values/gc_sweep.h"
#include "runtime/values/gc_thread.h"
#include "runtime/values/qx_object.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// A young collection is due once this many objects were made since the last one, or after this many
// steps when any were.
constexpr int64_t kDueObjects = 4096;
constexpr int32_t kDueSteps = 4;

bool HasBit(const QXObjectBase* object) {
    const int32_t slot = object->slotIndex;
    return slot >= 0 && slot < g_GC.youngBitCount && slot < g_GC.slots.capacity &&
           g_GC.slots.objects[slot] == object;
}

bool Visited(QXObjectBase* object) {
    if (HasBit(object)) return ((g_GC.youngBits[object->slotIndex >> 5] >> (object->slotIndex & 31)) & 1u) != 0;
    return g_GC.youngSlotless != nullptr && g_GC.youngSlotless->Find(object) != nullptr;
}

void SetVisited(QXObjectBase* object) {
    if (HasBit(object)) {
        GC_SetMarkBit(g_GC.youngBits, static_cast<uint32_t>(g_GC.youngBitCount), object->slotIndex);
        return;
    }
    // Objects made while the collector was off, and those the older sweep has taken out of the table
    // (still in memory until its list is handed over), have no bit.
    if (g_GC.youngSlotless == nullptr) {
        g_GC.youngSlotless = new CPtrSet();
        g_GC.youngSlotless->Init(16);
    }
    PtrSet_Add(g_GC.youngSlotless, object);
}

// The bits of the word at base that lie in [lo, hi).
uint32_t WordRange(int32_t base, int32_t lo, int32_t hi) {
    if (hi <= base || lo >= base + 32 || hi <= lo) return 0;
    uint32_t mask = ~0u;
    if (lo > base) mask &= ~0u << (lo - base);
    if (hi - base < 32) mask &= (1u << (hi - base)) - 1u;
    return mask;
}

// The slot range whose generation-0 objects belong to the older pass: [lo, hi). During compaction it
// has none (its sweep is over and moving an object leaves no trace a freed one would break); during
// promotion those it has yet to reach count as generation 1 already.
void OwnedRange(int32_t& lo, int32_t& hi) {
    lo = g_GC.rangeLo;
    hi = g_GC.rangeHi;
    if (g_GC.stage == GCStage::Compact) lo = hi = 0;
}

void PrepareBits() {
    const int32_t bits = GCSlotTable::PaddedSize(g_GC.slots.capacity);
    if (bits != g_GC.youngBitCount) {
        MemoryManager_Free(g_GC.youngBits);
        g_GC.youngBits =
            static_cast<uint32_t*>(MemoryManager_Alloc(sizeof(uint32_t) * (bits / 32), __FILE__, __LINE__, false));
        g_GC.youngBitCount = bits;
    }
    std::memset(g_GC.youngBits, 0, sizeof(uint32_t) * (bits / 32));
    if (g_GC.youngSlotless != nullptr && g_GC.youngSlotless->Count() > 0) g_GC.youngSlotless->Init(16);
}

void QueueRoots() {
    GCGeneration& young = g_GC.generations[0];
    if (young.remembered != nullptr) {
        young.remembered->ForEach(
            [](CPtrSet::Element& entry) { GC_YoungQueue(static_cast<QXObjectBase*>(entry.value), true); });
    }
    young.rootCount = 0;
    GC_CollectEngineRoots(young);
    for (uint32_t i = 0; i < young.rootCount; ++i)
        GC_YoungQueue(young.roots[i], true);
    if (g_GC.globalObject != nullptr) GC_YoungQueue(g_GC.globalObject, true);
    for (int32_t i = 0; i < g_GC.greyYoungCount; ++i) {
        const int32_t position = g_GC.greyYoung[i];
        if (position >= g_GC.workPosition && position < g_GC.workCount)
            GC_YoungQueue(g_GC.work[position].object, true);
    }
    int32_t lo = 0;
    int32_t hi = 0;
    OwnedRange(lo, hi);
    hi = std::min(hi, g_GC.slots.capacity);
    for (int32_t base = lo & ~31; base < hi; base += 32) {
        for (uint32_t slots = GC_CollectedSlots(base, 0, lo, hi); slots != 0; slots &= slots - 1)
            GC_YoungQueue(g_GC.slots.objects[base + __builtin_ctz(slots)], true);
    }
}

void Drain() {
    while (g_GC.youngWorkCount > 0) {
        const GCWorkItem item = g_GC.youngWork[--g_GC.youngWorkCount];
        item.object->flags &= ~OBJECT_YOUNG_QUEUED;
        g_GC.forcedMark = item.forced;
        item.object->Mark(g_GC.youngBits, static_cast<uint32_t>(g_GC.youngBitCount));
    }
}

// Calls visit (slot, survived) for every generation-0 slot of generation 0's range that lies outside
// the older pass's range.
template <typename Visit> void ForEachOutside(Visit visit) {
    const GCGeneration& young = g_GC.generations[0];
    const int32_t first = young.lowestSlot;
    const int32_t end = std::min(young.highestSlot + 1, g_GC.slots.capacity);
    int32_t lo = 0;
    int32_t hi = 0;
    OwnedRange(lo, hi);
    for (int32_t base = first & ~31; base < end; base += 32) {
        if (base >= lo && base + 32 <= hi) {
            base = (hi & ~31) - 32; // the older range holds nothing of ours
            continue;
        }
        const uint32_t slots = GC_CollectedSlots(base, 0, first, end) & ~WordRange(base, lo, hi);
        if (slots == 0) continue;
        const uint32_t marked = g_GC.youngBits[base >> 5];
        visit(base, slots & ~marked, slots & marked);
    }
}

// Calls the dispose methods of the unreachable objects; answers whether any ran (a method may have
// made objects reachable again, so the next young collection decides).
bool RunDisposeMethods() {
    if (!QXObject_DisposeMethodsPossible()) return false;
    std::vector<QXObjectBase*> unreachable;
    ForEachOutside([&unreachable](int32_t base, uint32_t dead, uint32_t) {
        for (; dead != 0; dead &= dead - 1)
            unreachable.push_back(g_GC.slots.objects[base + __builtin_ctz(dead)]);
    });
    bool ran = false;
    for (QXObjectBase* object : unreachable) {
        // A method run before may have ended an object of the list.
        const int32_t slot = object->slotIndex;
        if (slot >= 0 && slot < g_GC.slots.capacity && g_GC.slots.objects[slot] == object)
            ran = GC_CallDisposeMethod(object) || ran;
    }
    return ran;
}

// Frees the unreachable objects and rebuilds generation 0's range: exact outside the older range,
// unchanged inside it.
uint32_t Sweep() {
    GCGeneration& young = g_GC.generations[0];
    int32_t lo = 0;
    int32_t hi = 0;
    OwnedRange(lo, hi);
    const int32_t insideLo = std::max(young.lowestSlot, lo);
    const int32_t insideHi = std::min(young.highestSlot, hi - 1);
    int32_t lowest = INT32_MAX;
    int32_t highest = -1;
    uint32_t freed = 0;
    ForEachOutside([&](int32_t base, uint32_t dead, uint32_t alive) {
        for (; dead != 0; dead &= dead - 1) {
            const int32_t slot = base + __builtin_ctz(dead);
            GC_SweepObject(g_GC.slots.objects[slot], slot, 1);
            ++freed;
        }
        if (alive != 0) {
            lowest = std::min(lowest, base + __builtin_ctz(alive));
            highest = std::max(highest, base + 31 - __builtin_clz(alive));
        }
    });
    young.ResetRange();
    if (lowest <= highest) {
        young.IncludeSlot(lowest);
        young.IncludeSlot(highest);
    }
    if (insideLo <= insideHi) {
        young.IncludeSlot(insideLo);
        young.IncludeSlot(insideHi);
    }
    return freed;
}

// Hands the swept list to the "GC Thread" when that is safe: once the older pass is past marking,
// its own sweep publishes the list at its end without waiting for the thread, so until then what a
// nested pass frees joins that list.
void Publish() {
    if (g_GC.sweptCount == 0) return;
    if (g_GC.passInProgress && (g_GC.stage == GCStage::Dispose || g_GC.stage == GCStage::Sweep)) return;
    if (g_GC.threadInUse && !GC_ThreadIdle()) return;
    GC_FlushReleases();
    GC_HandOverSwap(g_GC.swept, g_GC.sweptCount, g_GC.sweptCapacity);
    GC_HandOverPublish(g_GC.threadInUse);
}

void Collect() {
    const int64_t start = Timing_GetMicroseconds();
    PrepareBits();
    g_GC.youngMarked = 0;
    g_GC.youngMarking = true;
    QueueRoots();
    Drain();
    g_GC.youngMarking = false;
    GCGeneration& young = g_GC.generations[0];
    young.lastMarked = g_GC.youngMarked;
    if (!RunDisposeMethods()) young.lastCollected = Sweep();
    young.traversalTime = Timing_GetMicroseconds() - start;
}

} // namespace

void GC_YoungStep() {
    ++g_GC.stepsSinceYoung;
    const bool due = g_GC.madeSinceYoung >= kDueObjects ||
                     (g_GC.madeSinceYoung > 0 && g_GC.stepsSinceYoung >= kDueSteps);
    if (due && g_GC.passInProgress && g_GC.passGeneration >= 1) {
        g_GC.madeSinceYoung = 0;
        g_GC.stepsSinceYoung = 0;
        Collect();
    }
    Publish();
}

void GC_YoungQueue(QXObjectBase* object, bool forced) {
    ++g_GC.examined;
    if ((object->flags & OBJECT_YOUNG_QUEUED) != 0 || Visited(object)) return;
    if (!forced && object->generation > 0) return;
    object->flags |= OBJECT_YOUNG_QUEUED;
    if (g_GC.youngWorkCount == g_GC.youngWorkCapacity) {
        g_GC.youngWorkCapacity = g_GC.youngWorkCapacity == 0 ? 1024 : g_GC.youngWorkCapacity * 2;
        g_GC.youngWork = static_cast<GCWorkItem*>(MemoryManager_Realloc(
            g_GC.youngWork, sizeof(GCWorkItem) * g_GC.youngWorkCapacity, __FILE__, __LINE__));
    }
    g_GC.youngWork[g_GC.youngWorkCount++] = GCWorkItem{object, forced};
}

bool GC_YoungVisit(QXObjectBase* object, bool forced) {
    if (!forced && object->generation > 0) return false;
    if (Visited(object)) return false;
    SetVisited(object);
    ++g_GC.youngMarked;
    // Only an object this pass may free starts over with its dispose method; the rest are the older
    // pass's.
    int32_t lo = 0;
    int32_t hi = 0;
    OwnedRange(lo, hi);
    if (object->generation == 0 && object->slotIndex >= 0 && (object->slotIndex < lo || object->slotIndex >= hi))
        object->flags &= ~OBJECT_DISPOSED;
    return true;
}
