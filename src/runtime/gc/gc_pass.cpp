// The collector's pass: start, the stages within the step's allowance (marking, dispose calls, the
// sweep with its hand-over to the "GC Thread", compaction and promotion, gc_sweep.h), the statistics
// of the collected generation and the choice of the next one.
#include "runtime/gc/gc.h"

#include "base/numbers/counters.h"
#include "base/time/timing.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_sweep.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/gc/gc_young.h"
#include "runtime/values/qx_object.h"

#include <algorithm>

namespace {

constexpr float kEstimateFactor = 3.0f;
constexpr float kEstimateWeight = 0.02f;
constexpr float kGrowthRatio = 2.0f;
constexpr uint32_t kSmallCollectionObjects = 200;
constexpr int64_t kSmallCollectionTime = 500;
constexpr float kCollectedRatioLimit = 4.0f;
constexpr float kRatioOfRatiosLimit = 0.5f;
constexpr float kRatioStep = 1.1f;
constexpr float kTimeRatio = 2.0f;
// The members of a joined remembered set moved across in a step: a tenth of a millisecond or so.
constexpr int32_t kMergeUnitsPerStep = 2048;

void EndPass() {
    // A rebuild of the sets that did not complete is owed by the next pass.
    if (g_GC.setsRebuilding) g_GC.setRefused = true;
    g_GC.setsRebuilding = false;
    g_GC.passInProgress = false;
    g_GC.rangeLo = g_GC.rangeHi = 0;
    g_GC.highestToMark = 5;
    g_GC.stage = GCStage::Mark;
}

void StartPass(int n) {
    GC_MergeRemembered(INT32_MAX); // the pass reads its generation's set whole and sweeps the younger ones
    ++g_GC.collectorFrame;
    // The young objects made until now belong to this pass: the kept set starts again with it.
    GC_YoungForgetKept();
    g_GC.youngTracking = true;
    GCGeneration& record = g_GC.generations[n];
    record.traversalTime = 0;
    int32_t lo = INT32_MAX;
    int32_t hi = -1;
    for (int g = 0; g <= n; ++g) {
        lo = std::min(lo, g_GC.generations[g].lowestSlot);
        hi = std::max(hi, g_GC.generations[g].highestSlot);
    }
    g_GC.rangeLo = hi >= 0 ? lo : 0;
    g_GC.rangeHi = hi >= 0 ? hi + 1 : 0;
    GC_ClearWorkFlags();
    g_GC.passInProgress = true;
    g_GC.stage = GCStage::Mark;
    g_GC.passGeneration = n;
    g_GC.touched = 0;
    g_GC.highestToMark = n;
    g_GC.passMaxAge = 0;
    g_GC.disposeRan = false;
    g_GC.refused = false;
    if (g_GC.setRefused && n == kGCGenerations - 1) {
        // The sets missed a member: this pass records every reference it reads into them anew, and
        // marks the global object itself in case its own entry was the one refused.
        g_GC.setRefused = false;
        g_GC.setsRebuilding = true;
        if (g_GC.globalObject != nullptr) GC_QueueForMark(g_GC.globalObject, true);
    }
    // A bitmap that cannot grow to the slot table keeps its size (every registered slot lies inside
    // it) and is wiped all the same; the pass frees nothing all the same, as after any refusal.
    if (!GC_PrepareBitmap(g_GC.markBits, g_GC.markBitCount, true)) g_GC.refused = true;
    if (!GC_PrepareBitmap(g_GC.madeBits, g_GC.madeBitCount, true)) g_GC.refused = true;
    // The remembered set goes onto the work list as it stands, forced, without reading each object: a
    // large set would otherwise cost a cache miss an entry in this one step. Marking reads them in
    // slices like any other item.
    if (CIncrementalPtrSet* set = record.remembered; set != nullptr && set->Count() > 0) {
        set->ForEach([](CPtrSet::Element& entry) {
            if (!g_GC.work.Push(GCWorkItem{static_cast<QXObjectBase*>(entry.value), true, true}))
                g_GC.refused = true;
        });
    }
}

void QueueRoots(int n) {
    GCGeneration& record = g_GC.generations[n];
    record.rootCount = 0;
    GC_CollectEngineRoots(record);
    for (uint32_t i = 0; i < record.rootCount; ++i)
        GC_QueueForMark(record.roots[i], true);
}

// Marks queued objects until the work list is empty (answers true) or the step must end. An object
// costs one unit and one more for each reference it looks at (each reads the referenced object), so
// that a large array spends its share of the allowance.
bool DrainWorkList(GCStepAllowance& allowance) {
    constexpr int32_t kPrefetchDistance = 8;
    GCWorkList& work = g_GC.work;
    while (!work.Empty()) {
        if (work.Position() + kPrefetchDistance < work.Count())
            __builtin_prefetch(work.At(work.Position() + kPrefetchDistance).object);
        const GCWorkItem item = work.Take();
        if (item.remembered && item.object->generation == g_GC.passGeneration)
            g_GC.passMaxAge = std::max(g_GC.passMaxAge, g_GC.collectorFrame - item.object->creationFrame);
        item.object->flags &= ~OBJECT_QUEUED;
        g_GC.forcedMark = item.forced;
        const uint32_t examined = g_GC.examined;
        if (g_GC.setsRebuilding) g_GC.markHolder = item.object;
        item.object->Mark(g_GC.markBits, static_cast<uint32_t>(g_GC.markBitCount));
        g_GC.markHolder = nullptr;
        if (allowance.Spend(1 + (g_GC.examined - examined))) return false;
    }
    work.Clear();
    g_GC.greyYoungCount = 0;
    return true;
}

void RecordStatistics(int n, int64_t stepTime) {
    GCGeneration& record = g_GC.generations[n];
    const uint32_t marked = g_GC.touched;
    if (record.lastPassIndex == -1) {
        record.baselineCollected = record.lastCollected;
        record.baselineMarked = marked;
        record.referenceGeneration = n;
    } else if (Stamp32_Diff(static_cast<int32_t>(g_GC.gcFrame), record.lastPassIndex) > 1) {
        // The gc frame is 32 bits wide and wraps: pass indices are ordered by their difference.
        record.referenceGeneration = n;
        for (int k = n + 1; k < kGCGenerations; ++k) {
            const int32_t older = g_GC.generations[k].lastPassIndex;
            if (older != -1 && Stamp32_IsAfter(older, record.lastPassIndex)) {
                record.baselineMarked = marked;
                record.collectedRatio =
                    marked == 0 ? 4096.0f : static_cast<float>(record.lastCollected) / marked;
                record.previousMaxAge = record.maxAge;
                record.referenceGeneration = k;
            }
        }
    }
    record.maxAge = g_GC.passMaxAge;
    record.lastPassIndex = static_cast<int32_t>(g_GC.gcFrame);
    record.lastMarked = marked;
    record.traversalTime += stepTime;
    g_GC.lastCollectedGeneration = n;
    g_GC.setsRebuilding = false; // the marking recorded every reference the sets had missed
    EndPass();
    g_GC.completedThisFrame = true;
}

// Runs the stages of the pass from the current one until the pass ends (answers true) or the step
// must end.
bool RunStages(int n, bool finish, GCStepAllowance& allowance) {
    for (;;) {
        switch (g_GC.stage) {
        case GCStage::Mark:
            if (!DrainWorkList(allowance)) return false;
            if (g_GC.refused) {
                // The marking missed what a list had no room for: a fresh pass decides.
                EndPass();
                return true;
            }
            if (g_GC.threadInUse && !GC_ThreadIdle()) {
                if (!finish) return false;
                GC_WaitForThread();
            }
            GC_RunDisposes();
            GC_FlushReleases();
            g_GC.threadInUse = g_GC.threadSetting;
            g_GC.stage = GCStage::Dispose;
            g_GC.cursor = g_GC.rangeLo;
            break;
        case GCStage::Dispose:
            // A dispose method or the mutator between steps may have stored objects into marked ones.
            if (!DrainWorkList(allowance)) return false;
            if (!GC_DisposeWalk(n, allowance)) return false;
            if (!g_GC.work.Empty()) break;
            // A dispose method may have made objects reachable again, and a list may have had no room
            // for what the marking reached since: a fresh pass decides. So does a sweep that cannot
            // set out (no room to note the weak references it must clear).
            if (g_GC.disposeRan || g_GC.refused || !GC_BeginSweep(n)) {
                EndPass();
                return true;
            }
            break;
        case GCStage::Sweep:
            if (!GC_SweepWalk(n, allowance, finish)) return false;
            if (n < 2) return true;
            GC_BeginCompaction(n);
            break;
        case GCStage::Compact:
            if (!GC_CompactWalk(n, allowance)) return false;
            GC_BeginPromotion(n);
            break;
        case GCStage::Promote:
            return GC_PromoteWalk(n, allowance);
        }
    }
}

// One step of the pass of generation n: starts it when none is in progress; with finish set it runs
// to the end whatever the budget. Answers false when the start of the pass was put off a step.
bool MarkPass(int n, bool finish) {
    const int64_t start = Timing_GetMicroseconds();
    // A young collection nested in the pass in progress, or run before an older pass starts: its time
    // counts against the step's allowance, and the pass still gets its budget after it.
    if (!finish) GC_YoungStep();
    GC_MergeRemembered(kMergeUnitsPerStep);
    int64_t passStart = Timing_GetMicroseconds();
    if (!g_GC.passInProgress) {
        if (n < 0 || n >= kGCGenerations) return true;
        if (n >= 1 && !finish) {
            const bool mayPutOff = !g_GC.passStartPutOff;
            g_GC.passStartPutOff = !GC_YoungBeforePass(mayPutOff) && mayPutOff;
            if (g_GC.passStartPutOff) return false;
            passStart = Timing_GetMicroseconds();
        }
        g_GC.passStartPutOff = false;
        StartPass(n);
    } else {
        n = g_GC.passGeneration;
        if (!GC_PrepareBitmap(g_GC.markBits, g_GC.markBitCount, false)) g_GC.refused = true;
    }
    GCGeneration& record = g_GC.generations[n];
    if (GC_Marking()) QueueRoots(n);

    // The allocation rate sets the least work of a step. It is counted as the objects made since the
    // previous step, not as the growth of the live count: the sweep frees in every step of its stage.
    if (g_GC.previousLiveCount >= 0) {
        const float made = static_cast<float>(g_GC.madeSinceStep);
        g_GC.workEstimate =
            kEstimateWeight * kEstimateFactor * made + (1.0f - kEstimateWeight) * g_GC.workEstimate;
    }
    const int64_t minimum = static_cast<int64_t>(g_GC.workEstimate);
    g_GC.previousLiveCount = g_GC.slots.liveCount;
    g_GC.madeSinceStep = 0;

    GCStepAllowance allowance(start, passStart, minimum, finish);
    if (!RunStages(n, finish, allowance)) {
        record.traversalTime += Timing_GetMicroseconds() - start;
        return true;
    }
    if (!g_GC.passInProgress) return true; // abandoned after dispose calls, or for want of room
    RecordStatistics(n, Timing_GetMicroseconds() - start);
    return true;
}

int Escalate(int f) {
    if (f + 1 < 4) return f + 1;
    g_GC.generations[3].baselineMarked = g_GC.generations[3].lastMarked;
    return 3;
}

// The generation of the next pass after one of generation f completed (or was abandoned).
int ChooseNextTarget(int f) {
    GCGeneration& record = g_GC.generations[f];
    if (record.baselineMarked == 0) return 0;
    if (record.lastMarked <= kSmallCollectionObjects && record.traversalTime <= kSmallCollectionTime)
        return 0;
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

// Chooses the next target after a step that ended with no pass in progress.
void AfterPass(int generation) {
    g_GC.nextTarget = ChooseNextTarget(std::clamp(generation, 0, kGCGenerations - 1));
    ++g_GC.gcFrame;
}

} // namespace

void GC_FinishPassPastMarking() {
    if (!g_GC.passInProgress || GC_Marking()) return;
    const int generation = g_GC.passGeneration;
    MarkPass(generation, true);
    AfterPass(generation);
}

void GC_Collect(int target) {
    g_GC.completedThisFrame = false;
    GC_NoteFrameRate();
    if (!g_GCEnabled) return;
    if (!g_GC.frameWorkEnabled && !g_GC.collectionRequested) return;
    if (g_GC.collectionRequested || target >= 0) {
        const bool requested = g_GC.collectionRequested;
        const int requestedTarget = g_GC.nextTarget;
        g_GC.collectionRequested = false;
        // Once the sweep has started, what it found unreachable is freed before a new pass starts;
        // the target that pass chooses does not replace the one requested.
        GC_FinishPassPastMarking();
        if (requested) g_GC.nextTarget = requestedTarget;
        EndPass();
    }
    int generation = target >= 0 ? target : (g_GC.passInProgress ? g_GC.passGeneration : g_GC.nextTarget);
    // Sets that missed a member can be trusted by no younger pass: the next one collects every generation.
    if (!g_GC.passInProgress && g_GC.setRefused) generation = kGCGenerations - 1;
    if (!g_GC.passInProgress) {
        for (int g = 0; g < generation && g < kGCGenerations; ++g) {
            CIncrementalPtrSet* set = g_GC.generations[g].remembered;
            if (set != nullptr && set->Capacity() > 16 && set->Count() * 16 < set->Capacity())
                // A set that memory refuses the smaller block stays as it was, whole.
                (void)set->Rehash(GC_NextPowerOfTwo(std::max(16, set->Count() * 5 / 3)));
        }
    }
    if (MarkPass(generation, target >= 0) && !g_GC.passInProgress) AfterPass(generation);
}
