#include "runtime/gc/gc_young.h"

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "runtime/gc/gc_array.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_sweep.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/qx_object.h"

#include <algorithm>

namespace {

// A young collection is due once this many objects were made since the last one, or after this many
// steps when any were.
constexpr int64_t kDueObjects = 4096;
constexpr int32_t kDueSteps = 4;
// A young collection frees at least this many before its time limit may stop it, so that garbage made
// at up to that many objects a step never piles up, however slow the steps.
constexpr uint32_t kLeastFrees = 2 * kDueObjects;

// A list of the young collection's own that grows only when the heap gives it room (GC_GrowArray).
template <typename T> struct GrowList {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    GrowList() = default;
    GrowList(const GrowList&) = delete;
    GrowList& operator=(const GrowList&) = delete;
    ~GrowList() { MemoryManager_Free(items); }
    void Release() {
        MemoryManager_Free(items);
        items = nullptr;
        count = capacity = 0;
    }
    // False, and nothing appended, when it cannot grow.
    bool Push(T item) {
        if (!GC_GrowArray(items, capacity, int64_t{count} + 1, 1024)) return false;
        items[count++] = item;
        return true;
    }
};

bool HasBit(const QXObjectBase* object) {
    return GC_InSlotTable(object) && object->slotIndex < g_GC.youngBitCount;
}

bool Visited(QXObjectBase* object) {
    if (HasBit(object))
        return ((g_GC.youngBits[object->slotIndex >> 5] >> (object->slotIndex & 31)) & 1u) != 0;
    return g_GC.youngSlotless != nullptr && g_GC.youngSlotless->Find(object) != nullptr;
}

void SetVisited(QXObjectBase* object) {
    if (HasBit(object))
        GC_SetMarkBit(g_GC.youngBits, static_cast<uint32_t>(g_GC.youngBitCount), object->slotIndex);
    else if (!GC_AddToSet(g_GC.youngSlotless, object)) // made while the collector was off: no slot, no bit
        g_GC.refused = true;
}

// The slot range whose objects the older pass still owns, [lo, hi): none while it compacts (its sweep
// is over and moving an object leaves nothing a freed one would break).
void OwnedRange(int32_t& lo, int32_t& hi) {
    const bool compacting = g_GC.stage == GCStage::Compact;
    lo = compacting ? 0 : g_GC.rangeLo;
    hi = compacting ? 0 : g_GC.rangeHi;
}

// The bits of the word at base that lie in [lo, hi).
uint32_t WordRange(int32_t base, int32_t lo, int32_t hi) {
    if (hi <= base || lo >= base + 32 || hi <= lo) return 0;
    uint32_t mask = ~0u;
    if (lo > base) mask &= ~0u << (lo - base);
    if (hi - base < 32) mask &= (1u << (hi - base)) - 1u;
    return mask;
}

// False when the bitmap cannot cover the slot table (the heap refused it): the collection cannot
// note what it reaches.
bool PrepareBits() {
    if (!GC_PrepareBitmap(g_GC.youngBits, g_GC.youngBitCount, true)) return false;
    if (g_GC.youngSlotless != nullptr && g_GC.youngSlotless->Count() > 0) GC_EmptySet(*g_GC.youngSlotless, 16);
    return true;
}

// Whether only the young objects made since the collector frame began are collectable (else all of
// generation 0 is).
bool SinceFrameOnly() {
    return g_GC.passInProgress || g_GC.youngTracking;
}

void QueueRoots() {
    // When all of generation 0 is collectable the remembered set holds what older objects point at;
    // otherwise the kept set does.
    GCGeneration& young = g_GC.generations[0];
    if (!SinceFrameOnly() && young.remembered != nullptr) {
        young.remembered->ForEach(
            [](CPtrSet::Element& entry) { GC_YoungQueue(static_cast<QXObjectBase*>(entry.value), true); });
    }
    if (g_GC.youngKept != nullptr) {
        g_GC.youngKept->ForEach(
            [](CPtrSet::Element& entry) { GC_YoungQueue(static_cast<QXObjectBase*>(entry.value), false); });
    }
    young.rootCount = 0;
    GC_CollectEngineRoots(young);
    for (uint32_t i = 0; i < young.rootCount; ++i)
        GC_YoungQueue(young.roots[i], true);
    for (int32_t i = 0; i < g_GC.greyYoungCount; ++i) {
        const int32_t position = g_GC.greyYoung[i];
        if (position >= g_GC.work.Position() && position < g_GC.work.Count())
            GC_YoungQueue(g_GC.work.At(position).object, false);
    }
}

void Drain() {
    while (g_GC.youngWorkCount > 0) {
        const GCWorkItem item = g_GC.youngWork[--g_GC.youngWorkCount];
        item.object->flags &= ~OBJECT_YOUNG_QUEUED;
        g_GC.forcedMark = item.forced;
        g_GC.youngHolder = g_GC.youngPromote && GC_YoungCollectable(item.object) ? item.object : nullptr;
        item.object->Mark(g_GC.youngBits, static_cast<uint32_t>(g_GC.youngBitCount));
    }
    g_GC.youngHolder = nullptr;
}

// Calls visit (base, unreachable, reachable) for every word of generation 0's range with collectable
// objects, the two masks of the word's collectable slots. Reads the slot table and the bitmaps only.
template <typename Visit> void ForEachCollectable(Visit visit) {
    const GCGeneration& young = g_GC.generations[0];
    const int32_t first = young.lowestSlot;
    const int32_t end = std::min(young.highestSlot + 1, g_GC.slots.capacity);
    int32_t lo = 0;
    int32_t hi = 0;
    OwnedRange(lo, hi);
    const bool sinceFrameOnly = SinceFrameOnly();
    for (int32_t base = first & ~31; base < end; base += 32) {
        if (base >= lo && base + 32 <= hi) base = hi & ~31; // the owned range holds nothing of ours
        if (base >= end) break;
        uint32_t slots = GC_CollectedSlots(base, 0, first, end) & ~WordRange(base, lo, hi);
        if (sinceFrameOnly) slots &= base < g_GC.madeBitCount ? g_GC.madeBits[base >> 5] : 0u;
        if (slots == 0) continue;
        const uint32_t marked = g_GC.youngBits[base >> 5];
        visit(base, slots & ~marked, slots & marked);
    }
}

// Calls the dispose methods of the unreachable objects; answers whether any ran (a method may have
// made objects reachable again, so the next young collection decides).
bool RunDisposeMethods() {
    if (!QXObject_DisposeMethodsPossible()) return false;
    // Without room to list them all, none is swept: a later collection with room decides.
    GrowList<QXObjectBase*> unreachable;
    bool listed = true;
    ForEachCollectable([&unreachable, &listed](int32_t base, uint32_t dead, uint32_t) {
        for (; listed && dead != 0; dead &= dead - 1)
            listed = unreachable.Push(g_GC.slots.objects[base + __builtin_ctz(dead)]);
    });
    bool ran = !listed;
    for (int32_t i = 0; i < unreachable.count; ++i) {
        // A method run before may have ended an object of the list.
        QXObjectBase* object = unreachable.items[i];
        if (GC_InSlotTable(object)) ran = GC_CallDisposeMethod(object) || ran;
    }
    return ran;
}

// The unreachable slots the young sweep in progress found, and the arrays among them it keeps for last.
GrowList<int32_t> g_UnreachableSlots;
GrowList<int32_t> g_UnreachableArrays;

// Frees the unreachable objects, raises the survivors to generation 1 when promote is set and
// rebuilds generation 0's range, which keeps the objects this pass does not collect. With mayStop set,
// past kLeastFrees, freeing stops once the collection has run for the young sweep limit since start (the
// clock is read every kSweepCheckInterval objects): the unreachable objects it leaves in their slots stay
// unreachable, are freed by the next young collection, made due at the next step, and meanwhile answer
// their weak references like any garbage not collected yet. Their dispose methods, if any, have run.
// Arrays are freed last, and only when nothing is left: the release of a reference to an array reaches
// the array, which must not have gone to the thread in an earlier list than the object holding it.
// garbageLeft tells whether any was left.
uint32_t Sweep(bool promote, int64_t start, bool mayStop, bool& garbageLeft) {
    constexpr uint32_t kSweepCheckInterval = 64;
    // Young objects made a frame ago are mostly out of the cache: each is fetched this many frees
    // ahead, few enough that the fetches in flight do not outnumber what the core can track.
    constexpr int32_t kFetchAhead = 12;
    GCGeneration& young = g_GC.generations[0];
    GCGeneration& next = g_GC.generations[1];
    const int32_t first = young.lowestSlot;
    const int32_t last = young.highestSlot;
    GrowList<int32_t>& dead = g_UnreachableSlots;
    dead.count = 0;
    // Garbage the lists had no room for stays for a later collection, and so does every array: what
    // is left may hold one.
    bool unlisted = false;
    ForEachCollectable([&](int32_t base, uint32_t unreachable, uint32_t alive) {
        for (; !unlisted && unreachable != 0; unreachable &= unreachable - 1)
            unlisted = !dead.Push(base + __builtin_ctz(unreachable));
        for (; promote && alive != 0; alive &= alive - 1) {
            const int32_t slot = base + __builtin_ctz(alive);
            g_GC.slots.objects[slot]->generation = 1;
            g_GC.slots.generations[slot] = 1;
            next.IncludeSlot(slot);
        }
    });
    QXObjectBase** objects = g_GC.slots.objects;
    const auto fetch = [objects](int32_t slot) {
        const char* object = reinterpret_cast<const char*>(objects[slot]);
        __builtin_prefetch(object); // the sweep reads the first and the last fields
        __builtin_prefetch(object + sizeof(QXObjectBase) - 1);
    };
    for (int32_t i = 0; i < kFetchAhead && i < dead.count; ++i)
        fetch(dead.items[i]);
    uint32_t freed = 0;
    int32_t swept = 0;
    for (; swept < dead.count; ++swept) {
        if (swept + kFetchAhead < dead.count) fetch(dead.items[swept + kFetchAhead]);
        const int32_t slot = dead.items[swept];
        QXObjectBase* object = objects[slot];
        if (object->objectKind == OBJECT_KIND_ARRAY) {
            if (!g_UnreachableArrays.Push(slot)) unlisted = true;
            continue;
        }
        // Without room in the list the rest waits for a later collection.
        if (!GC_SweepObject(object, slot, 1, g_GC.youngSwept)) break;
        ++freed;
        if (mayStop && freed >= kLeastFrees && freed % kSweepCheckInterval == 0 &&
            Timing_GetMicroseconds() - start >= g_GC.youngSweepLimit) {
            ++swept;
            break;
        }
    }
    garbageLeft = unlisted || swept < dead.count;
    for (int32_t i = 0; !garbageLeft && i < g_UnreachableArrays.count; ++i) {
        const int32_t slot = g_UnreachableArrays.items[i];
        if (!GC_SweepObject(objects[slot], slot, 1, g_GC.youngSwept)) {
            garbageLeft = true;
            break;
        }
        ++freed;
    }
    g_UnreachableArrays.count = 0;
    if (garbageLeft) g_GC.madeSinceYoung = std::max(g_GC.madeSinceYoung, kDueObjects);
    young.ResetRange();
    for (int32_t base = first & ~31; base <= last; base += 32) {
        const uint32_t left = GC_CollectedSlots(base, 0, first, last + 1);
        if (left == 0) continue;
        young.IncludeSlot(base + __builtin_ctz(left));
        break;
    }
    for (int32_t base = last & ~31; young.highestSlot >= 0 && base >= (first & ~31); base -= 32) {
        const uint32_t left = GC_CollectedSlots(base, 0, first, last + 1);
        if (left == 0) continue;
        young.IncludeSlot(base + 31 - __builtin_clz(left));
        break;
    }
    // The kept objects were all reached. Raised, the remembered entries of those older objects point
    // at move up with them and they are no longer collectable; left young, they stay kept.
    if (!promote) return freed;
    CIncrementalPtrSet* kept = g_GC.youngKept;
    if (kept != nullptr && kept->Count() > 0 && young.remembered != nullptr) {
        // The kept set is only read here: the two remembered sets change.
        kept->ForEach([&young](CPtrSet::Element& entry) {
            auto* object = static_cast<QXObjectBase*>(entry.value);
            if (object->generation == 1 && PtrSet_Remove(young.remembered, object)) GC_Remember(1, object);
        });
    }
    GC_YoungForgetKept();
    // The young objects queued for the older pass are raised now: no young collection can free them.
    g_GC.greyYoungCount = 0;
    return freed;
}

// Hands the young collections' list to the "GC Thread" once it is idle, except where the older pass
// waits for it to be: at the end of marking and at the end of the sweep, so that the thread is free
// for the pass at its next step.
void Publish() {
    if (g_GC.youngSwept.count == 0) return;
    if (g_GC.passInProgress) {
        if (g_GC.stage == GCStage::Mark && g_GC.work.Empty()) return;
        if (g_GC.stage == GCStage::Sweep && g_GC.cursor >= g_GC.rangeHi) return;
    }
    GC_HandOverSwept(g_GC.youngSwept, false);
}

// A young collection whole within the step. With promote set it raises its survivors to generation
// 1, so that the next one costs only what is made until then. Nested in a pass of generation 0 it
// leaves them young (that pass is short, and generation 0's own passes keep their survivors) and
// leaves that pass's counts alone. mayStop lets the sweep stop at its time limit. Answers whether it
// freed every unreachable object (none was left, and no dispose method ran).
bool Collect(bool promote, bool mayStop) {
    const int64_t start = Timing_GetMicroseconds();
    if (g_GC.setRefused || g_GC.setsRebuilding || !PrepareBits()) {
        // Nothing is marked or freed, and the next collection is due.
        g_GC.madeSinceYoung = std::max<int64_t>(g_GC.madeSinceYoung, 1);
        return false;
    }
    g_GC.youngMarked = 0;
    g_GC.youngMarking = true;
    g_GC.youngPromote = promote;
    // A refusal of the pass in progress stays its own; this collection notes its own.
    const bool passRefused = g_GC.refused;
    g_GC.refused = false;
    QueueRoots();
    Drain();
    const bool refused = g_GC.refused;
    g_GC.refused = passRefused || refused;
    g_GC.youngMarking = false;
    g_GC.youngPromote = false;
    const bool counted = !g_GC.passInProgress || g_GC.passGeneration >= 1;
    GCGeneration& young = g_GC.generations[0];
    if (counted) young.lastMarked = g_GC.youngMarked;
    bool garbageLeft = true;
    if (refused) {
        // What the marking missed may be reachable: nothing is freed, and the next collection is due.
        g_GC.madeSinceYoung = std::max<int64_t>(g_GC.madeSinceYoung, 1);
    } else if (RunDisposeMethods()) {
        g_GC.madeSinceYoung = std::max<int64_t>(g_GC.madeSinceYoung, 1); // decided within a few steps
    } else {
        const uint32_t freed = Sweep(promote, start, mayStop, garbageLeft);
        if (counted) young.lastCollected = freed;
    }
    if (counted) young.traversalTime = Timing_GetMicroseconds() - start;
    return !garbageLeft;
}

} // namespace

void GC_YoungStep() {
    ++g_GC.stepsSinceYoung;
    const bool due =
        g_GC.madeSinceYoung >= kDueObjects || (g_GC.madeSinceYoung > 0 && g_GC.stepsSinceYoung >= kDueSteps);
    if (due && g_GC.passInProgress) {
        g_GC.madeSinceYoung = 0;
        g_GC.stepsSinceYoung = 0;
        Collect(g_GC.passGeneration >= 1, true);
    }
    Publish();
}

bool GC_YoungBeforePass(bool mayStop) {
    g_GC.madeSinceYoung = 0;
    g_GC.stepsSinceYoung = 0;
    const bool all = Collect(false, mayStop);
    Publish();
    return all;
}

bool GC_YoungCollectable(const QXObjectBase* object) {
    // The object's own fields first: most objects fail on them without a read of the slot table.
    const bool sinceFrameOnly = SinceFrameOnly();
    if (object->generation != 0 || (sinceFrameOnly && object->creationFrame != g_GC.collectorFrame))
        return false;
    if (!GC_InSlotTable(object)) return false;
    if (!sinceFrameOnly || !g_GC.passInProgress) return true;
    int32_t lo = 0;
    int32_t hi = 0;
    OwnedRange(lo, hi);
    return object->slotIndex < lo || object->slotIndex >= hi;
}

void GC_YoungQueue(QXObjectBase* object, bool forced) {
    ++g_GC.examined;
    const bool collectable = GC_YoungCollectable(object);
    // A young object this pass leaves in generation 0, held by one it raises to generation 1: the
    // reference must be on record like any other from an older generation.
    if (g_GC.youngHolder != nullptr && object->generation == 0 && !collectable) GC_Remember(0, object);
    if (!forced && !collectable) return;
    if ((object->flags & OBJECT_YOUNG_QUEUED) != 0 || Visited(object)) return;
    if (!GC_GrowArray(g_GC.youngWork, g_GC.youngWorkCapacity, int64_t{g_GC.youngWorkCount} + 1, 1024)) {
        g_GC.refused = true;
        return;
    }
    object->flags |= OBJECT_YOUNG_QUEUED;
    g_GC.youngWork[g_GC.youngWorkCount++] = GCWorkItem{object, forced, false};
}

bool GC_YoungVisit(QXObjectBase* object, bool forced) {
    const bool collectable = GC_YoungCollectable(object);
    if ((!forced && !collectable) || Visited(object)) return false;
    SetVisited(object);
    ++g_GC.youngMarked;
    // Only an object this pass may free starts over with its dispose method; the rest are the older
    // pass's.
    if (collectable) object->flags &= ~OBJECT_DISPOSED;
    return true;
}

void GC_YoungKeep(QXObjectBase* object) {
    if (!GC_AddToSet(g_GC.youngKept, object)) g_GC.setRefused = g_GC.refused = true;
}

void GC_YoungForget(QXObjectBase* object) {
    if (g_GC.youngKept != nullptr && g_GC.youngKept->Count() > 0) PtrSet_Remove(g_GC.youngKept, object);
}

void GC_YoungFreeLists() {
    g_UnreachableSlots.Release();
    g_UnreachableArrays.Release();
}

void GC_YoungForgetKept() {
    if (g_GC.youngKept != nullptr && g_GC.youngKept->Count() > 0) GC_EmptySet(*g_GC.youngKept, 16);
}
