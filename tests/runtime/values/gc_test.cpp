#include "runtime/gc/gc.h"

#include "support/gc_test_world.h"

#include "base/containers/incremental_ptr_set.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_slot_table.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_sweep.h"
#include "runtime/gc/gc_work_list.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/weak_ref.h"
#include "support/heap_failure.h"
#include "support/next_refusal.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

using namespace gctest;

TEST(GCSlotTable, NeverHandsOutASlotInsideTheCollectedRange) {
    GCSlotTable table;
    table.Init();
    QXObjectBase* marker = reinterpret_cast<QXObjectBase*>(&table);
    EXPECT_EQ(table.Alloc(marker, 0, 0), 0) << "index 0 pops first";
    EXPECT_EQ(table.Alloc(marker, 0, 0), 1);
    EXPECT_EQ(table.Alloc(marker, 2, 10), 10) << "2..9 are being swept";
    table.Free(0);
    EXPECT_EQ(table.Alloc(marker, 0, 1), 11) << "a freed index inside the range is dropped";
    for (int32_t expected = 12; expected < 128; ++expected)
        ASSERT_EQ(table.Alloc(marker, 0, 0), expected);
    EXPECT_EQ(table.Alloc(marker, 0, 0), 0) << "once the stack runs out, the scan finds the dropped index";
    for (int i = 0; i < 300; ++i) {
        const int32_t index = table.Alloc(marker, 20, 120);
        EXPECT_TRUE(index < 20 || index >= 120) << index;
    }
    EXPECT_GE(table.capacity, 400);
    EXPECT_EQ(table.liveCount, 420);
    table.Release();
}

// A set-up refused part way, the refusal raised, leaves the table empty rather than with a capacity over
// lists it never had: the next Alloc sets it up again.
TEST(GCSlotTable, ASetUpRefusedPartWayLeavesTheTableEmpty) {
    for (int64_t served : {0, 1, 2}) {
        GCSlotTable table;
        QXObjectBase* marker = reinterpret_cast<QXObjectBase*>(&table);
        {
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
            EXPECT_THROW(table.Init(), std::bad_alloc) << served;
        }
        EXPECT_EQ(table.capacity, 0) << served;
        EXPECT_EQ(table.objects, nullptr) << served;
        EXPECT_EQ(table.Alloc(marker, 0, 0), 0) << served;
        table.Release();
    }
}

// The collector's bookkeeping answers its refusals and raises none, also where a game's handler raises
// them: a raise would come after the store that the write barrier follows, leaving the stored target
// unqueued and unremembered with nothing flagged. A set that cannot be made or grow, and the work list's
// block table or next block, each answer false and stay whole.
TEST(GCBookkeeping, RefusalsAreAnsweredNotRaised) {
    QXObjectBase* marker = reinterpret_cast<QXObjectBase*>(uintptr_t{0x10000});
    for (int64_t served : {0, 1}) {
        SCOPED_TRACE(served);
        CIncrementalPtrSet* made = nullptr;
        bool added = true;
        {
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
            EXPECT_NO_THROW(added = GC_AddToSet(made, marker));
        }
        EXPECT_FALSE(added);
        delete made;

        GCWorkList work;
        bool pushed = true;
        {
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
            EXPECT_NO_THROW(pushed = work.Push(GCWorkItem{marker, false, false}));
        }
        EXPECT_FALSE(pushed);
        EXPECT_EQ(work.Count(), 0);
        work.Release();
    }
    CIncrementalPtrSet* full = nullptr;
    uintptr_t next = 1;
    while (full == nullptr || !full->Migrating()) // up to its first growth
        ASSERT_TRUE(GC_AddToSet(full, reinterpret_cast<void*>(0x10000 * next++)));
    while (full->Migrating())
        ASSERT_TRUE(GC_AddToSet(full, reinterpret_cast<void*>(0x10000 * next++)));
    const int32_t count = full->Count();
    bool added = true;
    for (int32_t i = 0; i < 64 && added; ++i) { // until an add needs the next growth
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        EXPECT_NO_THROW(added = GC_AddToSet(full, reinterpret_cast<void*>(0x10000 * next++)));
    }
    EXPECT_FALSE(added);
    EXPECT_GE(full->Count(), count);
    delete full;
}

// An object that a raised refusal keeps from its slot (the slot table's growth, its dense block, a
// recycled one's grown block) is not kept: a new object is freed, a recycled one goes back to its list.
TEST_F(World, AnObjectARaisedRefusalKeepsFromItsSlotIsNotKept) {
    ASSERT_TRUE(g_GCEnabled);
    for (const bool recycled : {false, true}) {
        SCOPED_TRACE(recycled ? "recycled" : "new");
        while (GC_RecycleListHead(OBJECT_KIND_STRUCT) != nullptr) // left by earlier tests: made live
            Store(global, 1, GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false));
        if (recycled) {
            (void)GC_AllocObject(1, RVK_UNDEFINED, OBJECT_KIND_STRUCT, true); // unreachable
            GC_FullCollect();
            GC_FullCollect();
            ASSERT_NE(GC_RecycleListHead(OBJECT_KIND_STRUCT), nullptr);
        }
        for (int64_t served = 0;; ++served) {
            ASSERT_LT(served, 8) << "never made";
            // Full: the next object's slot needs the table to grow.
            while (g_GC.slots.liveCount < g_GC.slots.capacity)
                (void)GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_METHOD, false);
            const int64_t held = MemoryManager_ThreadBlocksHeld();
            const int32_t live = g_GC.slots.liveCount;
            const QXObjectBase* head = GC_RecycleListHead(OBJECT_KIND_STRUCT);
            const int32_t waiting = GC_CountRecycledObjects();
            QXObjectBase* made = nullptr;
            {
                const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
                try {
                    made = GC_AllocObject(8, RVK_UNDEFINED, OBJECT_KIND_STRUCT, true);
                } catch (const std::bad_alloc&) {
                }
            }
            if (made != nullptr && made->slotIndex < 0) {
                // The bitmaps' growth is answered, never raised: the object lives on untracked, as the
                // collector's bookkeeping has it. Nothing holds it here.
                delete made;
                continue;
            }
            if (made != nullptr) {
                EXPECT_GT(served, 0);
                EXPECT_EQ(made == head, recycled);
                EXPECT_GE(made->slotIndex, 0);
                break;
            }
            // A recycled object may go back with the dense block it was given: its own, not lost.
            if (!recycled) {
                EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << served;
            }
            EXPECT_EQ(GC_RecycleListHead(OBJECT_KIND_STRUCT), head) << served;
            EXPECT_EQ(GC_CountRecycledObjects(), waiting) << served;
            EXPECT_EQ(g_GC.slots.liveCount, live) << served;
        }
    }
}

class Collector : public World, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        World::SetUp();
        if (GetParam()) {
            GC_StartThread();
            GC_SetThreadSetting(true);
        }
    }
};

TEST_P(Collector, FullCollectionFreesExactlyWhatNothingReaches) {
    QXObjectBase* a = NewStruct();
    RefDynamicArrayOfRValue* b = NewArray(2);
    QXObjectBase* c = NewStruct();
    QXObjectBase* kept = NewStruct();
    QXObjectBase* lost = NewStruct();
    QXObjectBase* cycle1 = NewStruct();
    QXObjectBase* cycle2 = NewStruct();
    Store(global, 1, a);
    Store(a, 7, b);
    StoreElement(b, 1, c);
    EXPECT_TRUE(GC_AddToRootContainer(kept));
    Store(cycle1, 1, cycle2);
    Store(cycle2, 1, cycle1);
    Store(lost, 1, a);
    CWeakRef* reached[] = {Watch(a), Watch(b), Watch(c), Watch(kept)};
    CWeakRef* unreached[] = {Watch(lost), Watch(cycle1), Watch(cycle2)};

    GC_FullCollect();
    for (CWeakRef* watch : reached)
        EXPECT_TRUE(Alive(watch));
    for (CWeakRef* watch : unreached)
        EXPECT_FALSE(Alive(watch));

    GC_RemoveFromRootContainer(kept);
    Store(global, 1, nullptr);
    GC_FullCollect();
    for (CWeakRef* watch : reached)
        EXPECT_FALSE(Alive(watch));
}

// A global object made outside the data load (a young one) is remembered by generation 4 all the same;
// replacing it must let it go, with everything it held.
TEST_P(Collector, ReplacedYoungGlobalIsCollected) {
    QXObjectBase* young = NewStruct();
    QXObjectBase* held = NewStruct();
    Store(young, 1, held);
    ASSERT_TRUE(GC_SetGlobalObject(young));
    CWeakRef* watches[] = {Watch(young), Watch(held)};

    ASSERT_TRUE(GC_SetGlobalObject(global));
    GC_FullCollect();
    for (CWeakRef* watch : watches)
        EXPECT_FALSE(Alive(watch));
}

// Reachable objects chained from the global object, enough that a pass with no budget spans frames.
QXObjectBase* BuildChain(QXObjectBase* global, int length) {
    QXObjectBase* head = NewStruct();
    Store(global, 2, head);
    QXObjectBase* link = head;
    for (int i = 1; i < length; ++i) {
        QXObjectBase* next = NewStruct();
        Store(link, 1, next);
        link = next;
    }
    return link;
}

// The pass's sweep never reaches an object made while it runs; a young collection nested in it or
// the next pass does.
TEST_P(Collector, ObjectMadeDuringAPassKeepsOutOfItsRangeAndGoesByTheNext) {
    BuildChain(global, 400);
    GC_SetBudget(0);
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsPassInProgress());

    QXObjectBase* fresh = NewStruct();
    EXPECT_FALSE(GC_InCollectedRange(fresh->slotIndex));
    CWeakRef* watch = Watch(fresh);
    FinishPass();
    FinishPass();
    EXPECT_FALSE(Alive(watch));
}

TEST_P(Collector, YoungObjectMovedIntoAnOldOneDuringAPassSurvives) {
    GC_SetLoadingGameData(true);
    QXObjectBase* old = NewStruct();
    GC_SetLoadingGameData(false);
    Store(global, 1, old);
    QXObjectBase* tail = BuildChain(global, 400);
    QXObjectBase* young = NewStruct();
    Store(tail, 1, young);
    CWeakRef* watch = Watch(young);

    GC_SetBudget(0);
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsPassInProgress());
    ASSERT_EQ(g_GC.passGeneration, 0);
    ASSERT_TRUE(GC_InCollectedRange(young->slotIndex));
    Store(old, 1, young); // the chain's end has not been reached yet: only the barrier sees this
    Store(tail, 1, nullptr);
    FinishPass();
    EXPECT_TRUE(Alive(watch));
    FinishPass();
    EXPECT_TRUE(Alive(watch)) << "the remembered set keeps it for the next young pass";

    Store(old, 1, nullptr);
    GC_FullCollect();
    EXPECT_FALSE(Alive(watch));
}

TEST_P(Collector, WeakReferenceIsClearedWhenItsTargetIsFreed) {
    QXObjectBase* target = NewStruct();
    CWeakRef* weak = WeakRef_Create(target);
    Store(global, 1, weak);
    Store(global, 2, target);
    QXObjectBase* loneTarget = NewStruct();
    CWeakRef* lone = WeakRef_Create(loneTarget); // reachable only through its target
    CWeakRef* watchLone = Watch(lone);

    GC_FullCollect();
    EXPECT_EQ(weak->target, target);
    EXPECT_FALSE(Alive(watchLone)) << "a weak reference does not keep its target, nor itself";

    Store(global, 2, nullptr);
    GC_FullCollect();
    EXPECT_EQ(weak->target, nullptr);
}

// A target whose list of weak references cannot grow does not take the reference, which it could
// never clear: the reference is aimed at nothing, also once the target is freed.
TEST_P(Collector, AWeakReferenceItsTargetCannotListIsAimedAtNothing) {
    QXObjectBase* target = NewStruct();
    Store(global, 2, target);
    CWeakRef* weak = WeakRef_Create(nullptr);
    Store(global, 1, weak);
    {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        weak->SetTarget(target);
    }
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(target->weakRefCount, 0u);
    Store(global, 2, nullptr);
    GC_FullCollect();
    EXPECT_EQ(weak->target, nullptr);
}

// A target the collector cannot note among the weak targets (the heap refuses the set or its block)
// does not take the reference either: a sweep would free it without clearing the reference.
TEST_P(Collector, AWeakReferenceTheCollectorCannotNoteIsAimedAtNothing) {
    for (int64_t allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        QXObjectBase* target = NewStruct();
        Store(global, 2, target);
        CWeakRef* weak = WeakRef_Create(nullptr);
        Store(global, 1, weak);
        ASSERT_TRUE(g_GC.weakTargets == nullptr || g_GC.weakTargets->Count() == 0);
        delete g_GC.weakTargets; // the note must make the set again
        g_GC.weakTargets = nullptr;
        uint64_t requests = 0;
        {
            testvalues::MutedErrors muted;
            const uint64_t before = MemoryManager_ThreadAllocationCount();
            MemoryManager_SetThreadHeapCountdown(allowed);
            try {
                weak->SetTarget(target);
            } catch (const std::bad_alloc&) {
            }
            MemoryManager_SetThreadHeapCountdown(-1);
            requests = MemoryManager_ThreadAllocationCount() - before;
        }
        EXPECT_EQ(target->weakRefCount, weak->target == target ? 1u : 0u);
        Store(global, 2, nullptr);
        GC_FullCollect();
        EXPECT_EQ(weak->target, nullptr);
        Store(global, 1, nullptr);
        GC_FullCollect();
        if (requests <= static_cast<uint64_t>(allowed)) break;
    }
}

TEST_P(Collector, PlainObjectsAreRecycledPerKind) {
    QXObjectBase* structObject = NewStruct();
    QXObjectBase* accessor = GC_AllocObject(2, RVK_UNDEFINED, OBJECT_KIND_ACCESSOR_PAIR, true);
    Store(structObject, 3, accessor);
    GC_FullCollect();
    GC_FullCollect(); // drains what the first one handed to the thread

    EXPECT_EQ(GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false), structObject);
    QXObjectBase* reused = GC_AllocObject(3, RVK_UNDEFINED, OBJECT_KIND_ACCESSOR_PAIR, true);
    EXPECT_EQ(reused, accessor);
    ASSERT_NE(reused->denseValues, nullptr);
    EXPECT_EQ(reused->denseCount, 3);
    EXPECT_EQ(structObject->FindSlot(3), nullptr) << "a recycled object starts empty";
    EXPECT_EQ(GC_GetSlotObject(structObject->slotIndex), structObject);
    EXPECT_EQ(structObject->generation, 0);
}

TEST_P(Collector, StringsOfFreedObjectsAreReleasedOnTheMainThread) {
    QXObjectBase* holder = NewStruct();
    RValue text{};
    RValue_SetString(&text, "kept text");
    StoreValue(holder, 1, text);
    ASSERT_EQ(text.str->refCount, 2);
    CWeakRef* watch = Watch(holder);

    GC_Collect(0);
    EXPECT_FALSE(Alive(watch));
    if (GetParam()) {
        GC_WaitForThread();
        EXPECT_EQ(text.str->refCount, 2) << "the thread never releases strings";
        GC_FlushReleases();
    }
    EXPECT_EQ(text.str->refCount, 1);
    RValue_Free(&text);
}

TEST_P(Collector, SurvivorsOfAnOlderPassArePromotedAndCompacted) {
    QXObjectBase* survivor = nullptr;
    for (int i = 0; i < 50; ++i) {
        QXObjectBase* object = NewStruct();
        if (i == 40) survivor = object;
    }
    Store(global, 1, survivor);
    const int32_t before = survivor->slotIndex;
    GC_Collect(2);
    GC_Collect(2);
    EXPECT_EQ(GC_GetSlotObject(survivor->slotIndex), survivor);
    EXPECT_EQ(survivor->generation, 1);
    EXPECT_LT(survivor->slotIndex, before);
}

// A set that promotion joined to the generation's counts as its own while its members move across.
bool Remembers(int generation, QXObjectBase* object) {
    const CIncrementalPtrSet* set = g_GC.generations[generation].remembered;
    const CIncrementalPtrSet* joining = generation == g_GC.mergeInto ? g_GC.mergeFrom : nullptr;
    return (set != nullptr && set->Find(object) != nullptr) ||
           (joining != nullptr && joining->Find(object) != nullptr);
}

// Whichever of the two sets that promotion joins is the larger, every entry of both ends in the older
// generation's set, and each younger set moves up whole.
TEST_P(Collector, PromotionCarriesEveryRememberedSetUpOneGeneration) {
    struct Case {
        int earlier; // remembered by generation 1 when the fresh ones are promoted into it
        int fresh;   // remembered by generation 0 then
    };
    for (const Case& test : {Case{40, 2}, Case{2, 40}}) {
        std::vector<QXObjectBase*> all;
        int32_t id = 1000;
        const auto storeNew = [&](int count) {
            for (int i = 0; i < count; ++i) {
                all.push_back(NewStruct());
                Store(global, id++, all.back());
            }
        };
        storeNew(test.earlier);
        GC_Collect(2);
        storeNew(test.fresh);
        GC_Collect(2);
        for (QXObjectBase* object : all) {
            ASSERT_EQ(object->generation, 1);
            EXPECT_TRUE(Remembers(1, object));
            EXPECT_FALSE(Remembers(0, object));
        }
        QXObjectBase* young = NewStruct();
        Store(global, id++, young);
        GC_Collect(3);
        for (QXObjectBase* object : all) {
            ASSERT_EQ(object->generation, 2);
            EXPECT_TRUE(Remembers(2, object));
            EXPECT_FALSE(Remembers(1, object));
        }
        EXPECT_EQ(young->generation, 1);
        EXPECT_TRUE(Remembers(1, young)) << "generation 0's set moved up whole";
        EXPECT_FALSE(Remembers(0, young));
        for (int32_t i = 1000; i < id; ++i)
            Store(global, i, nullptr);
        GC_Collect(3);
    }
}

TEST_P(Collector, APassRecordsTheAgeOfItsOldestRememberedObject) {
    QXObjectBase* remembered = NewStruct();
    Store(global, 1000, remembered);
    GC_Collect(2);
    ASSERT_EQ(remembered->generation, 1);
    GC_Collect(1);
    EXPECT_EQ(g_GC.generations[1].maxAge, g_GC.collectorFrame - remembered->creationFrame);
    EXPECT_GT(g_GC.generations[1].maxAge, 0u);
}

// A walk empties the part of each generation's slot range that lies inside it, to rebuild it from
// what it passes; whatever lies outside, on either side, stays in the range whole (objects there that
// fell out of their generation's range would escape every later walk of it).
TEST(GCRanges, AWalkKeepsEachPartOfARangeOutsideItWhole) {
    struct Case {
        int32_t low, high;         // generation 0's range before the walk
        int32_t wantLow, wantHigh; // after it, the walk being [1000, 1099]
    };
    const Case cases[] = {
        {900, 1050, 900, 999},    // reaching into the walk from below
        {1050, 1200, 1100, 1200}, // from above
        {900, 1200, 900, 1200},   // across it
        {1010, 1090, INT32_MAX, -1}, {INT32_MAX, -1, INT32_MAX, -1}, {800, 900, 800, 900},
    };
    const GCGeneration saved = g_GC.generations[0];
    for (const Case& test : cases) {
        GCGeneration& young = g_GC.generations[0];
        young.ResetRange();
        if (test.high >= 0) {
            young.IncludeSlot(test.low);
            young.IncludeSlot(test.high);
        }
        g_GC.rangeLo = 1000;
        g_GC.rangeHi = 1100;
        EXPECT_TRUE(GC_BeginSweep(0));
        EXPECT_EQ(young.lowestSlot, test.wantLow) << test.low << ".." << test.high;
        EXPECT_EQ(young.highestSlot, test.wantHigh) << test.low << ".." << test.high;
    }
    g_GC.stage = GCStage::Mark;
    g_GC.rangeLo = g_GC.rangeHi = 0;
    g_GC.generations[0].lowestSlot = saved.lowestSlot;
    g_GC.generations[0].highestSlot = saved.highestSlot;
    g_GC.generations[0].lastCollected = saved.lastCollected;
}

TEST_P(Collector, CollectRequestStartsAPassOfGenerationThree) {
    BuildChain(global, 400);
    GC_SetBudget(0);
    GC_RequestCollection();
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsPassInProgress());
    EXPECT_EQ(g_GC.passGeneration, 3);
    FinishPass();
}

TEST_P(Collector, MethodKeepsItsBoundSelfAndStaticStruct) {
    auto* method = new CScriptRef();
    QXObjectBase* self = NewStruct();
    QXObjectBase* statics = NewStruct();
    RValue selfValue = ObjectValue(self);
    GC_PushOwner(method);
    RValue_Copy(&method->boundSelf, &selfValue);
    GC_PopOwner();
    method->staticStruct = statics;
    GC_WriteBarrier(method, statics);
    Store(global, 1, method);
    CWeakRef* watches[] = {Watch(method), Watch(self), Watch(statics)};

    GC_FullCollect();
    for (CWeakRef* watch : watches)
        EXPECT_TRUE(Alive(watch));
    Store(global, 1, nullptr);
    GC_FullCollect();
    for (CWeakRef* watch : watches)
        EXPECT_FALSE(Alive(watch));
}

QXObjectBase* g_heldBySource = nullptr;

void HoldingSource(GCGeneration& record) {
    if (g_heldBySource != nullptr) record.AddRoot(g_heldBySource);
}

TEST_P(Collector, RootSourcesKeepWhatTheyHoldAlive) {
    g_heldBySource = NewStruct();
    CWeakRef* watch = Watch(g_heldBySource);
    GC_AddRootSource(HoldingSource);
    GC_AddRootSource(HoldingSource); // a second registration changes nothing
    GC_FullCollect();
    EXPECT_TRUE(Alive(watch));

    GC_RemoveRootSource(HoldingSource);
    GC_FullCollect();
    EXPECT_FALSE(Alive(watch));
    g_heldBySource = nullptr;
}

// The root container's set shrinks as objects leave it: memory refused for a smaller one leaves the old
// set holding every object still in it.
TEST_P(Collector, ARootContainerThatCannotShrinkKeepsWhatStaysInIt) {
    std::vector<QXObjectBase*> objects;
    for (int i = 0; i < 100; ++i) {
        objects.push_back(NewStruct());
        EXPECT_TRUE(GC_AddToRootContainer(objects.back()));
    }
    MemoryManager_SetThreadHeapCountdown(0);
    for (int i = 4; i < 100; ++i)
        GC_RemoveFromRootContainer(objects[i]);
    MemoryManager_SetThreadHeapCountdown(-1);
    GC_FullCollect();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GC_FindObject(objects[i]), objects[i]) << i;
        GC_RemoveFromRootContainer(objects[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadOnAndOff, Collector, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Thread" : "MainThread";
                         });

} // namespace
