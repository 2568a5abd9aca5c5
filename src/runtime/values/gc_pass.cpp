// The collector's pass: start, incremental marking within the frame budget, dispose calls, the
// sweep with its hand-over to the "GC Thread", promotion with slot compaction, the statistics of the
// collected generation and the choice of the next one.
#include "runtime/values/gc.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "runtime/values/gc_roots.h"
#include "runtime/values/gc_state.h"
#include "runtime/values/gc_thread.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kClockCheckInterval = 32;
constexpr float kEstimateFactor = 3.0f;
constexpr float kEstimateWeight = 0.02f;
constexpr float kGrowthRatio = 2.0f;
constexpr uint32_t kSmallCollectionObjects = 200;
constexpr int64_t kSmallCollectionTime = 500;
constexpr float kCollectedRatioLimit = 4.0f;
constexpr float kRatioOfRatiosLimit = 0.5f;
constexpr float kRatioStep = 1.1f;
constexpr float kTimeRatio = 2.0f;

// Sizes the mark bitmap to the slot table; clear wipes it, otherwise only new words are cleared.
void PrepareBitmap(bool clear) {
    // One bit per slot, rounded up to whole words: a capacity of 100 gives 128 bits in 4 words.
    const int32_t bits = (g_GC.slots.capacity + 31) & ~31;
    if (bits != g_GC.markBitCount) {
        const int32_t oldWords = g_GC.markBitCount / 32;
        g_GC.markBits = static_cast<uint32_t*>(
            MemoryManager_Realloc(g_GC.markBits, sizeof(uint32_t) * (bits / 32), __FILE__, __LINE__));
        // A resumed pass must keep the marks it has made, so only the words added by growth are
        // zeroed here.
        for (int32_t w = oldWords; w < bits / 32; ++w)
            g_GC.markBits[w] = 0;
        g_GC.markBitCount = bits;
    }
    if (clear && g_GC.markBits != nullptr) std::memset(g_GC.markBits, 0, sizeof(uint32_t) * (bits / 32));
}

bool BitSet(int32_t slot) {
    return (g_GC.markBits[slot >> 5] >> (slot & 31)) & 1u;
}

// Also serves to abandon a pass: nothing is swept, and the marks made so far are wiped when
// StartPass prepares the bitmap.
void EndPass() {
    g_GC.passInProgress = false;
    g_GC.rangeLo = g_GC.rangeHi = 0;
    g_GC.highestToMark = 5;
}

// Fixes what the pass covers before any marking: the slots spanned by generations 0 to n. Objects
// that later land in slots outside that range are not looked at by this pass's sweep.
void StartPass(int n) {
    ++g_GC.collectorFrame;
    GCGeneration& record = g_GC.generations[n];
    record.traversalTime = 0;
    int32_t lo = INT32_MAX;
    int32_t hi = -1;
    for (int g = 0; g <= n; ++g) {
        lo = std::min(lo, g_GC.generations[g].lowestSlot);
        hi = std::max(hi, g_GC.generations[g].highestSlot);
    }
    // With no object in these generations hi stays -1, and the range becomes the empty 0 to 0.
    // Otherwise rangeHi is exclusive, hence the + 1.
    g_GC.rangeLo = hi >= 0 ? lo : 0;
    g_GC.rangeHi = hi >= 0 ? hi + 1 : 0;
    GC_ClearWorkFlags();
    g_GC.passInProgress = true;
    g_GC.passGeneration = n;
    g_GC.touched = 0;
    g_GC.highestToMark = n;
    g_GC.passMaxAge = 0;
    PrepareBitmap(true);
    // The remembered objects of generation n are queued as forced marks, like the roots. The
    // greatest age among those that belong to n itself, counted in started passes, becomes the
    // pass's maximum age.
    if (record.remembered != nullptr) {
        record.remembered->ForEach([n](CPtrSet::Element& entry) {
            auto* object = static_cast<QXObjectBase*>(entry.value);
            GC_QueueForMark(object, true);
            if (object->generation == n)
                g_GC.passMaxAge = std::max(g_GC.passMaxAge, g_GC.collectorFrame - object->creationFrame);
        });
    }
}

// Runs at every step of a pass, not just the first, because the program runs between steps and may
// have changed what the roots refer to.
void QueueRoots(int n) {
    GCGeneration& record = g_GC.generations[n];
    record.rootCount = 0;
    GC_CollectEngineRoots(record);
    for (uint32_t i = 0; i < record.rootCount; ++i)
        GC_QueueForMark(record.roots[i], true);
}

// Runs the "@@Dispose@@" method of every unreachable object that has one; answers whether any ran.
bool RunDisposeMethods(int n) {
    bool anyRan = false;
    for (int32_t slot = g_GC.rangeLo; slot < g_GC.rangeHi; ++slot) {
        if (BitSet(slot)) continue;
        QXObjectBase* object = g_GC.slots.objects[slot];
        if (object == nullptr || object->generation > n || (object->flags & OBJECT_DISPOSED) != 0) continue;
        RValue* found = object->FindDisposeMethod();
        if (found == nullptr || (found->kind & RVK_MASK) == RVK_UNSET) continue;
        // The method is copied out first, so the call does not depend on the object's own slot,
        // which the script may change.
        RValue method = *found;
        // Set before the call, so the object's method runs once even when the call throws, and the
        // next pass can sweep the object without calling it again.
        object->flags |= OBJECT_DISPOSED;
        RValue result{};
        result.kind = RVK_UNDEFINED;
        Script_CallMethod(object, &result, &method, 0, nullptr);
        if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
        anyRan = true;
    }
    return anyRan;
}

void SweepObject(QXObjectBase* object, int32_t slot, int n) {
    if (object->slotIndex != slot)
        Console_Printf("Entry in wrong slot - entry = %d, actual = %d\n", slot, object->slotIndex);
    // The sets of younger generations may still name the object. An entry left there would make a
    // later pass queue an object that has been freed.
    for (int g = 0; g < n; ++g) {
        if (g_GC.generations[g].remembered != nullptr) PtrSet_Remove(g_GC.generations[g].remembered, object);
    }
    // The slot is given up while the object is still whole; the object itself is only added to the
    // hand-over, which MarkPass publishes once the sweep is done.
    g_GC.slots.Free(slot);
    object->slotIndex = -1;
    object->PreFree();
    GC_HandOverAdd(object);
}

void Sweep(int n) {
    GCGeneration& record = g_GC.generations[n];
    record.lastCollected = 0;
    // Taken before slots are freed. Once that many objects have been seen, the rest of the range
    // is empty and the loop can stop early.
    const int32_t live = g_GC.slots.liveCount;
    int32_t seen = 0;
    for (int32_t slot = g_GC.rangeLo; slot < g_GC.rangeHi && seen < live;) {
        // A word with all 32 bits set holds 32 marked objects, so it is passed over whole. With
        // rangeHi at 100 this works for slot 64 (64 + 32 = 96), but slots 96 to 99 are tested
        // singly.
        if ((slot & 31) == 0 && slot + 32 <= g_GC.rangeHi && g_GC.markBits[slot >> 5] == 0xFFFFFFFFu) {
            seen += 32;
            slot += 32;
            continue;
        }
        QXObjectBase* object = g_GC.slots.objects[slot];
        if (object != nullptr) {
            ++seen;
            if (!BitSet(slot) && object->generation <= n) {
                SweepObject(object, slot, n);
                ++record.lastCollected;
            }
        }
        ++slot;
    }
}

// Ages the survivors and closes the gaps the sweep left. It must follow the sweep, since moving
// objects to other slots makes the mark bits meaningless.
void Promote(int n) {
    // Goes from older to younger so that each entry moves up just one generation: for n = 3, set 1
    // goes into set 2 before set 0 goes into set 1. Init then empties the source at its old
    // capacity.
    for (int g = n - 2; g >= 0; --g) {
        CPtrSet* from = g_GC.generations[g].remembered;
        if (from == nullptr || from->Count() == 0) continue;
        CPtrSet*& to = g_GC.generations[g + 1].remembered;
        if (to == nullptr) {
            to = new CPtrSet();
            to->Init(16);
        }
        from->ForEach([to](CPtrSet::Element& entry) { to->Insert(entry.key, entry.value); });
        from->Init(from->Capacity());
    }
    int32_t first = INT32_MAX;
    int32_t last = -1;
    for (int g = 0; g <= n; ++g) {
        first = std::min(first, g_GC.generations[g].lowestSlot);
        last = std::max(last, g_GC.generations[g].highestSlot);
        g_GC.generations[g].ResetRange();
    }
    QXObjectBase** objects = g_GC.slots.objects;
    int32_t cursor = first;
    for (int32_t slot = first; slot <= last; ++slot) {
        QXObjectBase* object = objects[slot];
        if (object == nullptr || object->generation > n) continue;
        // Matches the move of the sets: in a pass of generation 3, objects of generation 0 become
        // 1 and those of 1 become 2, while 2 and 3 stay.
        if (object->generation < n - 1) ++object->generation;
        // The cursor seeks the lowest gap below the current slot. From A, empty, B, C it moves B
        // to slot 1 and C to slot 2. Objects older than n keep their slots, and the cursor steps
        // over them.
        while (cursor < slot && objects[cursor] != nullptr)
            ++cursor;
        int32_t target = slot;
        if (cursor < slot) {
            objects[cursor] = object;
            objects[slot] = nullptr;
            object->slotIndex = cursor;
            target = cursor++;
        }
        g_GC.generations[object->generation].IncludeSlot(target);
    }
    // The moves may have filled slots recorded as free, so that record is dropped. Every slot from
    // first up to the cursor is occupied, so the search for a free one may start at the cursor, or
    // lower if it already did.
    g_GC.slots.freeCount = 0;
    if (last >= 0) g_GC.slots.lowestFree = std::min(g_GC.slots.lowestFree, cursor);
}

void RecordStatistics(int n, int64_t stepTime) {
    GCGeneration& record = g_GC.generations[n];
    const uint32_t marked = g_GC.touched;
    if (record.lastPassIndex == -1) {
        record.baselineCollected = record.lastCollected;
        record.baselineMarked = marked;
        // Passes that follow directly leave the baseline alone: after index 10, index 11 skips
        // this branch and 14 enters it. The baseline is renewed only if an older generation was
        // collected in between, and the oldest such one ends as the reference.
        record.referenceGeneration = n;
    } else if (static_cast<int64_t>(g_GC.gcFrame) > static_cast<int64_t>(record.lastPassIndex) + 1) {
        record.referenceGeneration = n;
        for (int k = n + 1; k < kGCGenerations; ++k) {
            if (g_GC.generations[k].lastPassIndex > record.lastPassIndex) {
                record.baselineMarked = marked;
                record.collectedRatio =
                    marked == 0 ? 4096.0f : static_cast<float>(record.lastCollected) / marked;
                record.previousMaxAge = record.maxAge;
                record.referenceGeneration = k;
            }
        }
    }
    // Stored after the comparisons above, which need the values of the previous pass.
    record.maxAge = g_GC.passMaxAge;
    record.lastPassIndex = static_cast<int32_t>(g_GC.gcFrame);
    record.lastMarked = marked;
    record.traversalTime += stepTime;
    g_GC.lastCollectedGeneration = n;
    EndPass();
    g_GC.completedThisFrame = true;
}

// One step of the pass of generation n: starts it when none is in progress; with finish set it runs
// to the end whatever the budget.
void MarkPass(int n, bool finish) {
    const int64_t start = Timing_GetMicroseconds();
    if (!g_GC.passInProgress) {
        if (n < 0 || n >= kGCGenerations) return;
        StartPass(n);
    } else {
        n = g_GC.passGeneration;
        PrepareBitmap(false);
    }
    GCGeneration& record = g_GC.generations[n];
    QueueRoots(n);

    const int32_t live = g_GC.slots.liveCount;
    // Smooths the work estimate: with 1000 more live objects and an estimate of 500, it becomes
    // 0.02 * 3 * 1000 + 0.98 * 500 = 550. That many objects are marked before the clock is first
    // read, so a small budget cannot stall the pass.
    if (g_GC.previousLiveCount >= 0) {
        const float grown = static_cast<float>(std::max<int64_t>(0, live - g_GC.previousLiveCount));
        g_GC.workEstimate =
            kEstimateWeight * kEstimateFactor * grown + (1.0f - kEstimateWeight) * g_GC.workEstimate;
    }
    const int64_t minimum = static_cast<int64_t>(g_GC.workEstimate);
    g_GC.previousLiveCount = live;

    int64_t processed = 0;
    while (g_GC.workPosition < g_GC.workCount) {
        const GCWorkItem item = g_GC.work[g_GC.workPosition++];
        // Cleared before marking, so that the object can be queued again later in the pass.
        item.object->flags &= ~OBJECT_QUEUED;
        g_GC.forcedMark = item.forced;
        item.object->Mark(g_GC.markBits, static_cast<uint32_t>(g_GC.markBitCount));
        ++processed;
        // With a minimum of 550 the clock is read after 550 objects, then after 582, 614 and so
        // on. On return the queue and its position stay as they are, and the next step goes on
        // from there.
        if (!finish && processed >= minimum && (processed - minimum) % kClockCheckInterval == 0) {
            const int64_t now = Timing_GetMicroseconds();
            if (now > start + g_GC.budget) {
                record.traversalTime += now - start;
                return;
            }
        }
    }
    g_GC.workCount = g_GC.workPosition = 0;

    // The previous hand-over must be finished before this pass makes its own. A budgeted step
    // leaves the pass open and tries again next time; a finishing one waits.
    if (g_GC.threadInUse && !GC_ThreadIdle()) {
        if (!finish) {
            record.traversalTime += Timing_GetMicroseconds() - start;
            return;
        }
        GC_WaitForThread();
    }
    GC_RunDisposes();
    GC_FlushReleases();
    // A changed thread setting takes effect only here, where no hand-over is running.
    g_GC.threadInUse = g_GC.threadSetting;

    // The methods may have made dead objects reachable again, so the marks can no longer be relied
    // on. The pass ends without a sweep, and a later one marks afresh.
    if (RunDisposeMethods(n)) {
        EndPass();
        return;
    }
    Sweep(n);
    GC_HandOverPublish(g_GC.threadInUse);
    if (n >= 2) Promote(n);
    RecordStatistics(n, Timing_GetMicroseconds() - start);
}

int Escalate(int f) {
    if (f + 1 < 4) return f + 1;
    // At the oldest generation there is nowhere further to go, so the last count becomes the new
    // baseline and growth is measured from there.
    g_GC.generations[3].baselineMarked = g_GC.generations[3].lastMarked;
    return 3;
}

// The generation of the next pass after one of generation f completed (or was abandoned).
int ChooseNextTarget(int f) {
    GCGeneration& record = g_GC.generations[f];
    if (record.baselineMarked == 0) return 0;
    if (record.lastMarked <= kSmallCollectionObjects && record.traversalTime <= kSmallCollectionTime)
        return 0;
    // Growth compares survivors now with survivors at the baseline: (700 - 200) / (300 - 100) =
    // 2.5 is above 2 and escalates. A divisor below 1 counts as no growth, which avoids dividing
    // by zero.
    const float divisor =
        static_cast<float>(record.baselineMarked) - static_cast<float>(record.baselineCollected);
    const float growth =
        divisor < 1.0f
            ? 0.0f
            : (static_cast<float>(record.lastMarked) - static_cast<float>(record.lastCollected)) / divisor;
    if (growth > kGrowthRatio) return Escalate(f);
    if (f < 3 && record.lastMarked > 0) {
        const float ratio = record.collectedRatio;
        if (ratio == 0.0f) return Escalate(f);
        if (ratio > 0.0f) {
            const float collected = static_cast<float>(record.lastCollected) / record.lastMarked;
            // The reference rises by a tenth at each test, so escalation grows more likely with
            // time. Collecting 30 of 300 gives 0.1; against a reference of 0.4 that is 0.25, below
            // 0.5, and escalates.
            record.collectedRatio = ratio * kRatioStep;
            if (collected < kCollectedRatioLimit && collected / ratio < kRatioOfRatiosLimit)
                return Escalate(f);
        }
    }
    if (f == 1 || f == 2) {
        const int64_t younger = g_GC.generations[f - 1].traversalTime;
        if (younger > 0 && static_cast<float>(record.traversalTime) / younger > kTimeRatio)
            return Escalate(f);
    }
    return 0;
}

} // namespace

void GC_Collect(int target) {
    g_GC.completedThisFrame = false;
    GC_NoteFrameRate();
    if (!g_GCEnabled) return;
    // With frame work off, only a request gets through; a target alone does nothing.
    if (!g_GC.frameWorkEnabled && !g_GC.collectionRequested) return;
    if (g_GC.collectionRequested || target >= 0) {
        g_GC.collectionRequested = false;
        // A requested or targeted collection abandons the pass in progress, so that it starts from
        // fresh marks.
        EndPass();
    }
    const int generation =
        target >= 0 ? target : (g_GC.passInProgress ? g_GC.passGeneration : g_GC.nextTarget);
    if (!g_GC.passInProgress) {
        for (int g = 0; g < generation && g < kGCGenerations; ++g) {
            CPtrSet*& set = g_GC.generations[g].remembered;
            // Shrinks nearly empty sets, only between passes: 48 entries in a capacity of 1024
            // (768 < 1024) ask for 80 and get 128.
            if (set != nullptr && set->Capacity() > 16 && set->Count() * 16 < set->Capacity())
                GC_RehashSet(set, GC_NextPowerOfTwo(std::max(16, set->Count() * 5 / 3)));
        }
    }
    MarkPass(generation, target >= 0);
    // A pass still open keeps its generation for the next call, so the target and the pass count
    // move on only when it has ended.
    if (!g_GC.passInProgress) {
        g_GC.nextTarget = ChooseNextTarget(std::clamp(generation, 0, kGCGenerations - 1));
        ++g_GC.gcFrame;
    }
}
