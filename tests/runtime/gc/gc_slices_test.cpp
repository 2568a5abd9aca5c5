// Passes that span frames: with no budget every step does only its allowance, so marking, dispose
// calls, the sweep, compaction and promotion each run over several steps while the mutator stores in
// between. What the mutator sees must be what one uninterrupted pass would show it.
#include "runtime/gc/gc.h"

#include "support/gc_test_world.h"

#include "base/memory/memory_manager_control.h"
#include "base/time/timing.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_sweep.h"
#include "runtime/values/script_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace gctest;

// Steps until the pass is in the given stage (or fails after a bound).
void StepUntil(GCStage stage) {
    for (int i = 0; i < 100000; ++i) {
        if (GC_IsPassInProgress() && g_GC.stage == stage) return;
        GC_Collect(-1);
    }
    FAIL() << "the pass never reached the stage";
}

bool Marked(const QXObjectBase* object) {
    return object->markFrame == g_GC.collectorFrame;
}

class SlicedPass : public World {
  protected:
    void SetUp() override {
        World::SetUp();
        GC_SetBudget(0);
        g_GC.workEstimate = 0.0f; // each step's least work follows this test's allocations alone
    }

    // Starts a pass of generation 3 and steps it to its sweep.
    static void StartPassOfThreeToItsSweep() {
        g_GC.nextTarget = 3;
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsPassInProgress());
        ASSERT_EQ(g_GC.passGeneration, 3);
        ASSERT_NO_FATAL_FAILURE(StepUntil(GCStage::Sweep));
    }

    // length structs chained from the global object's slot 2; answers them head first.
    std::vector<QXObjectBase*> Chain(int length) {
        std::vector<QXObjectBase*> links;
        for (int i = 0; i < length; ++i) {
            links.push_back(NewStruct());
            Store(i == 0 ? global : links[i - 1], i == 0 ? 2 : 1, links.back());
        }
        return links;
    }
};

TEST_F(SlicedPass, ObjectStoredOnlyIntoAMarkedHolderDuringMarkingSurvives) {
    const std::vector<QXObjectBase*> chain = Chain(3000);
    QXObjectBase* moved = NewStruct();
    Store(chain.back(), 2, moved);
    CWeakRef* watch = Watch(moved);

    do {
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsPassInProgress());
        ASSERT_EQ(g_GC.stage, GCStage::Mark);
    } while (!Marked(chain[1]));
    ASSERT_FALSE(Marked(chain.back())) << "the chain spans steps";
    // The only reference moves from a holder marking has yet to reach into one it has passed.
    Store(chain[1], 2, moved);
    Store(chain.back(), 2, nullptr);
    FinishPass();
    EXPECT_TRUE(Alive(watch));

    Store(chain[1], 2, nullptr);
    FinishPass();
    EXPECT_FALSE(Alive(watch));
}

TEST_F(SlicedPass, SweepSpansStepsAndHidesWhatItHasYetToFree) {
    QXObjectBase* kept = NewStruct();
    Store(global, 1, kept);
    CWeakRef* keptWatch = Watch(kept);
    std::vector<QXObjectBase*> garbage;
    for (int i = 0; i < 5000; ++i)
        garbage.push_back(NewStruct());
    QXObjectBase* last = garbage.back();
    CWeakRef* lastWatch = Watch(last);
    const int32_t lastSlot = last->slotIndex;
    const int32_t liveBefore = GC_GetLiveCount();

    StepUntil(GCStage::Sweep);
    ASSERT_LT(g_GC.cursor, lastSlot) << "the sweep spans steps";
    ASSERT_EQ(g_GC.slots.objects[lastSlot], last) << "not swept yet";
    EXPECT_FALSE(Alive(lastWatch)) << "weak references of everything unreachable clear as the sweep starts";
    EXPECT_EQ(GC_GetSlotObject(lastSlot), nullptr) << "nor does the slot table answer it";
    EXPECT_TRUE(Alive(keptWatch));

    QXObjectBase* fresh = NewStruct();
    EXPECT_TRUE(fresh->slotIndex < g_GC.cursor || fresh->slotIndex >= g_GC.rangeHi)
        << "a new object keeps out of what the sweep has yet to walk";
    Store(global, 2, fresh);
    CWeakRef* freshWatch = Watch(fresh);
    FinishPass();
    EXPECT_TRUE(Alive(keptWatch));
    EXPECT_TRUE(Alive(freshWatch)) << "made during the sweep, it is not freed with what the sweep found";
    EXPECT_LE(GC_GetLiveCount(), liveBefore - 5000 + 3) << "fresh, its watch and the watch's \"ref\" accessor";
    EXPECT_EQ(GC_GetSlotObject(kept->slotIndex), kept);
}

// A sweep step whose list of freed objects cannot grow (the heap refuses) sweeps nothing: the object it
// reached waits in its slot, the list stays as it was, and a later step with room frees it.
TEST_F(SlicedPass, ASweepWithoutRoomToNoteAnObjectLeavesItForALaterStep) {
    std::vector<QXObjectBase*> garbage;
    for (int i = 0; i < 2000; ++i)
        garbage.push_back(NewStruct());
    const int32_t liveBefore = GC_GetLiveCount();
    StepUntil(GCStage::Sweep);
    ASSERT_LT(g_GC.cursor, garbage.back()->slotIndex);
    const GCSweptList held = g_GC.swept;
    g_GC.swept = GCSweptList{};
    g_GC.madeSinceYoung = 0; // no young collection in the step
    const int32_t live = GC_GetLiveCount();
    MemoryManager_SetThreadHeapFailure(true);
    GC_Collect(-1);
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_EQ(g_GC.swept.objects, nullptr);
    EXPECT_EQ(g_GC.swept.capacity, 0);
    EXPECT_EQ(GC_GetLiveCount(), live) << "nothing is swept without room to note it";
    EXPECT_TRUE(GC_IsPassInProgress());
    EXPECT_EQ(g_GC.stage, GCStage::Sweep);
    g_GC.swept = held;
    FinishPass();
    EXPECT_LE(GC_GetLiveCount(), liveBefore - 2000);
}

// gc_collect asks for a pass of generation 3 even when it finds an older pass in its sweep: that
// pass is finished first, and its choice of the next target does not replace the request.
TEST_F(SlicedPass, ACollectRequestDuringASweepStillStartsAPassOfThree) {
    for (int i = 0; i < 5000; ++i)
        NewStruct();
    g_GC.nextTarget = 0;
    GC_Collect(-1);
    ASSERT_EQ(g_GC.passGeneration, 0);
    ASSERT_NO_FATAL_FAILURE(StepUntil(GCStage::Sweep));
    GC_RequestCollection();
    GC_Collect(-1);
    EXPECT_EQ(g_GC.passGeneration, 3);
    if (GC_IsPassInProgress()) FinishPass();
}

// The remembered set that promotion joins to the next generation's moves across a slice a step: its
// members count as that generation's meanwhile, and one taken out of the generations before its turn
// never arrives.
TEST_F(SlicedPass, AJoinedRememberedSetMovesAcrossInSlicesAndForgetsWhatLeaves) {
    for (int i = 0; i < 7000; ++i) // the larger set, which the other joins
        Store(global, 10000 + i, NewStruct());
    GC_Collect(2);
    GC_Collect(3); // raised to generation 2, remembered there
    std::vector<QXObjectBase*> held;
    for (int i = 0; i < 6000; ++i) { // more than a step moves
        held.push_back(NewStruct());
        Store(global, 100 + i, held.back());
    }
    GC_Collect(2); // raised to generation 1, remembered there
    ASSERT_EQ(held[0]->generation, 1);
    g_GC.nextTarget = 3;
    GC_Collect(-1);
    ASSERT_EQ(g_GC.passGeneration, 3);
    ASSERT_NO_FATAL_FAILURE(StepUntil(GCStage::Promote));
    ASSERT_EQ(g_GC.mergeInto, 2);
    ASSERT_NE(g_GC.mergeFrom, nullptr);
    const auto remembered = [](QXObjectBase* object) {
        return g_GC.generations[2].remembered->Find(object) != nullptr ||
               g_GC.mergeFrom->Find(object) != nullptr;
    };
    QXObjectBase* leaving = held.back();
    ASSERT_TRUE(g_GC.mergeFrom->Find(leaving) != nullptr) << "not moved yet";
    GC_RemoveFromGenerations(leaving);
    EXPECT_FALSE(remembered(leaving));
    GC_Collect(-1);
    ASSERT_NE(g_GC.mergeFrom, nullptr) << "spans steps";
    for (QXObjectBase* object : held)
        ASSERT_EQ(remembered(object), object != leaving);
    FinishPass();
    EXPECT_EQ(g_GC.mergeFrom, nullptr);
    EXPECT_EQ(g_GC.generations[2].remembered->Find(leaving), nullptr);
    for (int i = 0; i < 6000; ++i)
        Store(global, 100 + i, nullptr);
    for (int i = 0; i < 7000; ++i)
        Store(global, 10000 + i, nullptr);
}

// Young garbage freed while an older pass sweeps goes to the "GC Thread" in a list of its own at once;
// the sweep's list waits for the sweep's end.
TEST_F(SlicedPass, YoungGarbageGoesToTheThreadWhileAnOlderSweepRuns) {
    GC_StartThread();
    GC_SetThreadSetting(true);
    for (int i = 0; i < 5000; ++i)
        NewStruct();
    StepUntil(GCStage::Sweep);
    ASSERT_LT(g_GC.cursor, g_GC.rangeHi) << "the sweep spans steps";
    GC_WaitForThread();
    const int32_t sweptBefore = g_GC.swept.count;
    CWeakRef* young = Watch(NewStruct());
    g_GC.madeSinceYoung = INT32_MAX; // the next step starts with a young collection
    g_GC.madeSinceStep = 0;
    g_GC.workEstimate = 0.0f;
    GC_Collect(-1);
    ASSERT_EQ(g_GC.stage, GCStage::Sweep);
    EXPECT_FALSE(Alive(young));
    EXPECT_EQ(g_GC.youngSwept.count, 0) << "handed over while the sweep goes on";
    EXPECT_GT(g_GC.swept.count, sweptBefore) << "the sweep's own list grows until its end";
    FinishPass();
    EXPECT_EQ(g_GC.swept.count, 0);
}

// The least work that allocation sets for a step gives way once the step has run for a millisecond:
// a burst of allocation must not stall one frame for the whole pass.
TEST_F(SlicedPass, TheAllocationDrivenMinimumDoesNotHoldAStepForTheWholePass) {
    Chain(300000);
    g_GC.workEstimate = 1e9f;
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsPassInProgress());
    EXPECT_EQ(g_GC.stage, GCStage::Mark);
    FinishPass();
}

// A young object made during an older pass and moved down into a hole by its compaction is still
// known as made since the pass began: once garbage, the next young collection frees it while the
// older pass goes on.
TEST_F(SlicedPass, AYoungObjectMovedByCompactionIsStillCollectedYoung) {
    // A chain that becomes garbage below one that stays: compaction moves the survivors above into
    // its holes one a step.
    QXObjectBase* link = global;
    for (int i = 0; i < 1000; ++i) {
        QXObjectBase* next = NewStruct();
        Store(link, i == 0 ? 5 : 1, next);
        link = next;
    }
    Chain(1000);
    GC_FullCollect();
    GC_FullCollect();
    Store(global, 5, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPassOfThreeToItsSweep());
    const auto quietSteps = [] {
        g_GC.madeSinceYoung = 0;
        g_GC.stepsSinceYoung = INT32_MIN / 2;
        g_GC.madeSinceStep = 0;
        g_GC.workEstimate = 0.0f;
    };
    // Free slots below the pass's range (left by earlier tests) are taken first: compaction moves
    // only what lies above its holes.
    QXObjectBase* young = NewStruct();
    for (int i = 0; i < 1000000 && young->slotIndex < g_GC.rangeHi; ++i)
        young = NewStruct();
    ASSERT_GE(young->slotIndex, g_GC.rangeHi);
    CWeakRef* watch = Watch(young);
    for (int i = 0; i < 100; ++i) // more for compaction to move after it, so that it is still running
        NewStruct();
    const int32_t madeAt = young->slotIndex;
    for (int i = 0; i < 100000 && young->slotIndex == madeAt; ++i) {
        quietSteps();
        GC_Collect(-1);
    }
    ASSERT_LT(young->slotIndex, madeAt) << "compaction moved it down";
    ASSERT_EQ(g_GC.stage, GCStage::Compact);
    ASSERT_EQ(young->generation, 0);
    g_GC.madeSinceYoung = INT32_MAX; // the next step starts with a young collection
    GC_Collect(-1);
    EXPECT_FALSE(Alive(watch));
    EXPECT_TRUE(GC_IsPassInProgress());
    g_GC.stepsSinceYoung = 0;
    FinishPass();
}

// Compaction slides the survivors down into the holes below them, a slice a step while the mutator
// allocates: the order they had in the slot table, which the dispose walk follows, stays.
TEST_F(SlicedPass, CompactionKeepsTheSurvivorsInTheirSlotOrder) {
    std::vector<QXObjectBase*> kept;
    QXObjectBase* garbageLink = global;
    QXObjectBase* keptLink = global;
    for (int i = 0; i < 2000; ++i) { // garbage and survivors in turn, so every survivor has a hole below
        QXObjectBase* garbage = NewStruct();
        Store(garbageLink, garbageLink == global ? 5 : 1, garbage);
        garbageLink = garbage;
        kept.push_back(NewStruct());
        Store(keptLink, keptLink == global ? 2 : 1, kept.back());
        keptLink = kept.back();
    }
    std::sort(kept.begin(), kept.end(),
              [](const QXObjectBase* a, const QXObjectBase* b) { return a->slotIndex < b->slotIndex; });
    std::vector<int32_t> before;
    for (const QXObjectBase* object : kept)
        before.push_back(object->slotIndex);
    Store(global, 5, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPassOfThreeToItsSweep());
    int compactSteps = 0;
    for (int step = 0; step < 100000 && GC_IsPassInProgress(); ++step) {
        compactSteps += g_GC.stage == GCStage::Compact ? 1 : 0;
        for (int i = 0; i < 4; ++i) // garbage made between the slices
            NewStruct();
        g_GC.madeSinceStep = 0;
        g_GC.workEstimate = 0.0f;
        GC_Collect(-1);
    }
    ASSERT_FALSE(GC_IsPassInProgress());
    EXPECT_GT(compactSteps, 1) << "compaction spans steps";
    int moved = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(g_GC.slots.objects[kept[i]->slotIndex], kept[i]);
        if (i > 0) {
            ASSERT_LT(kept[i - 1]->slotIndex, kept[i]->slotIndex) << "survivor " << i << " out of order";
        }
        moved += kept[i]->slotIndex < before[i] ? 1 : 0;
    }
    EXPECT_GT(moved, 1000) << "the survivors above the holes moved down";
    Store(global, 2, nullptr);
}

// The other way round: an object of generation 0 made before the pass, moved down by compaction into
// the slot of a young object that a young collection freed there, is not taken for one made since the
// pass began (the slot's made bit is rewritten), so no young collection frees it while it is held.
TEST_F(SlicedPass, AnOlderObjectMovedIntoAFreedYoungObjectsSlotIsNotCollectedYoung) {
    QXObjectBase* link = global;
    for (int i = 0; i < 1000; ++i) { // old garbage below, to leave holes
        QXObjectBase* next = NewStruct();
        Store(link, i == 0 ? 5 : 1, next);
        link = next;
    }
    GC_FullCollect();
    GC_FullCollect();
    std::vector<CWeakRef*> older;
    for (int i = 0; i < 300; ++i) { // young at the pass's start, held by the global object
        QXObjectBase* object = NewStruct();
        Store(global, 100 + i, object);
        older.push_back(Watch(object));
    }
    Store(global, 5, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPassOfThreeToItsSweep());
    const auto madeBitsExact = [] {
        for (int32_t slot = 0; slot < std::min(g_GC.slots.capacity, g_GC.madeBitCount); ++slot) {
            const QXObjectBase* object = g_GC.slots.objects[slot];
            if (object == nullptr || ((g_GC.madeBits[slot >> 5] >> (slot & 31)) & 1u) == 0) continue;
            if (object->creationFrame != g_GC.collectorFrame) return false;
        }
        return true;
    };
    bool compacted = false;
    for (int step = 0; step < 100000 && GC_IsPassInProgress() && g_GC.stage != GCStage::Promote; ++step) {
        for (int i = 0; i < 16; ++i) // young garbage for the holes the sweep leaves
            NewStruct();
        compacted = compacted || g_GC.stage == GCStage::Compact;
        g_GC.madeSinceYoung = INT32_MAX; // a young collection every step
        g_GC.madeSinceStep = 0;
        g_GC.workEstimate = 0.0f;
        GC_Collect(-1);
        ASSERT_TRUE(madeBitsExact()) << "step " << step;
    }
    EXPECT_TRUE(compacted);
    for (CWeakRef* watch : older)
        EXPECT_TRUE(Alive(watch));
    FinishPass();
    for (int i = 0; i < 300; ++i)
        Store(global, 100 + i, nullptr);
}

// A young collection may run past the step's allowance; the pass still works for its budget after it,
// or a pass starved step after step would only grow longer, and the young collections nested in it
// costlier. Without a young collection the budget counts from the step's start.
TEST(GCStepAllowance, APassGetsItsBudgetAfterTheYoungCollectionOfItsStep) {
    const int64_t saved = g_GC.budget;
    g_GC.budget = 100000; // far above any stall of the test itself
    const int64_t now = Timing_GetMicroseconds();
    GCStepAllowance afterYoung(now - 500000, now, 0, false);
    EXPECT_FALSE(afterYoung.Spend(32));
    GCStepAllowance noYoung(now - 500000, now - 500000, 0, false);
    EXPECT_TRUE(noYoung.Spend(32));
    g_GC.budget = saved;
}

// gc_target_frame_time takes any 64-bit number: a budget beyond every clock reading is held where the
// step's deadline can still be counted, and the step goes on working.
TEST(GCStepAllowance, AHugeBudgetIsHeldWhereTheDeadlineCanBeCounted) {
    const int64_t saved = GC_GetBudget();
    GC_SetBudget(INT64_MAX);
    EXPECT_LE(GC_GetBudget(), INT64_MAX / 2);
    EXPECT_GT(GC_GetBudget(), int64_t{1} << 50);
    const int64_t now = Timing_GetMicroseconds();
    GCStepAllowance allowance(now, now, 0, false);
    EXPECT_FALSE(allowance.Spend(32));
    GC_SetBudget(-5);
    EXPECT_EQ(GC_GetBudget(), 0);
    GC_SetBudget(saved);
}

int g_calls = 0;
std::vector<QXObjectBase*> g_disposed;
bool g_running = false;

void RecordDispose(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    ++g_calls;
    g_disposed.push_back(self);
}

class SlicedDispose : public SlicedPass {
  protected:
    void SetUp() override {
        SlicedPass::SetUp();
        g_calls = 0;
        g_disposed.clear();
        g_running = true;
        QXObject_SetRunningTest([] { return g_running; });
    }
    void TearDown() override {
        QXObject_SetRunningTest(nullptr);
        g_running = false;
        SlicedPass::TearDown();
    }

    static void GiveDisposeMethod(QXObjectBase* object) {
        auto* method = new CScriptRef();
        method->nativeEntry = RecordDispose;
        object->AddObject("@@Dispose@@", method, 0);
    }
};

TEST_F(SlicedDispose, EveryDisposeMethodRunsInSlotOrderBeforeAnythingIsFreed) {
    std::vector<QXObjectBase*> garbage;
    std::vector<CWeakRef*> watches;
    for (int i = 0; i < 4000; ++i) {
        garbage.push_back(NewStruct());
        if (i % 1000 == 0) GiveDisposeMethod(garbage.back());
    }
    for (QXObjectBase* object : garbage)
        watches.push_back(Watch(object));

    std::vector<QXObjectBase*> expected;
    for (int i = 0; i < 4000; i += 1000)
        expected.push_back(garbage[i]);
    std::sort(expected.begin(), expected.end(),
              [](const QXObjectBase* a, const QXObjectBase* b) { return a->slotIndex < b->slotIndex; });

    StepUntil(GCStage::Dispose);
    int steps = 0;
    while (GC_IsPassInProgress()) {
        ASSERT_EQ(g_GC.stage, GCStage::Dispose) << "no sweep after a dispose call";
        GC_Collect(-1);
        ++steps;
    }
    EXPECT_GT(steps, 1) << "the dispose walk spans steps";
    EXPECT_FALSE(GC_CompletedThisFrame()) << "abandoned: a dispose method may have made objects reachable";
    EXPECT_EQ(g_disposed, expected);
    for (CWeakRef* watch : watches)
        ASSERT_TRUE(Alive(watch));

    FinishPass();
    FinishPass();
    EXPECT_EQ(g_calls, 4) << "each ran once";
    for (CWeakRef* watch : watches)
        EXPECT_FALSE(Alive(watch));
}

// A young collection nested in an older pass runs the dispose method of its garbage like any pass:
// the object is not freed in the collection that called the method, but in a later one, while the
// older pass still marks.
TEST_F(SlicedDispose, YoungGarbageMadeDuringAnOlderPassIsDisposedThenFreed) {
    Chain(3000);
    GC_FullCollect();
    g_GC.nextTarget = 3;
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsPassInProgress());
    ASSERT_EQ(g_GC.passGeneration, 3);

    QXObjectBase* garbage = NewStruct();
    GiveDisposeMethod(garbage);
    CWeakRef* watch = Watch(garbage);
    bool disposedWhileAlive = false;
    for (int step = 0; step < 50 && Alive(watch); ++step) {
        GC_Collect(-1);
        ASSERT_EQ(g_GC.stage, GCStage::Mark) << "the older pass is still marking";
        disposedWhileAlive = disposedWhileAlive || (g_calls == 1 && Alive(watch));
    }
    EXPECT_FALSE(Alive(watch)) << "freed by a young collection";
    EXPECT_TRUE(disposedWhileAlive) << "not freed by the collection that called its dispose method";
    EXPECT_EQ(g_disposed, std::vector<QXObjectBase*>{garbage});
}

// While promotion walks the range, an object it has not reached yet already counts as promoted for
// the barrier: a store from such a holder into an object it has promoted must land in the remembered
// set of the generations both will have.
TEST_F(SlicedPass, StoreDuringPromotionIsRememberedByTheSettledGenerations) {
    std::vector<QXObjectBase*> fillers;
    RefDynamicArrayOfRValue* fillerArray = NewArray(4000);
    Store(global, 3, fillerArray);
    for (int i = 0; i < 4000; ++i) {
        fillers.push_back(NewStruct());
        StoreElement(fillerArray, i, fillers.back());
    }
    GC_Collect(2); // every one of them generation 1
    // The lowest filler gives up its slot to a new, young target; the highest holds it later.
    int lowest = 0;
    int highest = 0;
    for (int i = 0; i < 4000; ++i) {
        if (fillers[i]->slotIndex < fillers[lowest]->slotIndex) lowest = i;
        if (fillers[i]->slotIndex > fillers[highest]->slotIndex) highest = i;
    }
    StoreElement(fillerArray, lowest, nullptr);
    fillers[lowest]->Dispose(false);
    QXObjectBase* target = NewStruct();
    QXObjectBase* holder = fillers[highest];
    ASSERT_EQ(target->generation, 0);
    ASSERT_EQ(holder->generation, 1);
    ASSERT_LT(target->slotIndex, holder->slotIndex);
    Store(global, 5, target);
    CWeakRef* watch = Watch(target);

    g_GC.nextTarget = 3;
    StepUntil(GCStage::Promote);
    while (g_GC.cursor <= target->slotIndex)
        GC_Collect(-1);
    ASSERT_EQ(g_GC.stage, GCStage::Promote);
    ASSERT_LE(g_GC.cursor, holder->slotIndex) << "the holder is not promoted yet";
    Store(holder, 1, target);
    Store(global, 5, nullptr);
    FinishPass();
    ASSERT_EQ(holder->generation, 2);
    ASSERT_EQ(target->generation, 1);

    GC_Collect(1);
    EXPECT_TRUE(Alive(watch)) << "the holder, two generations up, keeps it";
}

} // namespace
