// Young collections nested in an older pass: while a pass of generation 3 spans steps, a random
// mutator makes structs, arrays and weak references and stores young objects into old ones, young into
// young and old into young, and cuts references. After every step nothing reachable may be freed (the
// AddressSanitizer build also catches a release reaching an object freed too early), and young
// garbage must go within a few steps while the older pass is still running.
#include "runtime/gc/gc.h"

#include "support/gc_test_world.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_sweep.h"
#include "runtime/gc/gc_young.h"
#include "runtime/values/script_ref.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace gctest;

constexpr int32_t kGcYoungEdges = 3;
constexpr int32_t kGcYoungLabelSlot = 10;
constexpr int32_t kOldArrays = 40;
constexpr int32_t kOldPerArray = 500; // enough old objects that marking them spans many steps
constexpr int kGcYoungFrames = 160;
constexpr int kGarbageBound = 6; // steps within which young garbage goes while an older pass runs

enum class GcYoungKind { Struct, Array, Weak };

struct GcYoungNode {
    QXObjectBase* object;
    GcYoungKind kind;
    CWeakRef* watch;
    std::array<int, kGcYoungEdges> edges;
    int weakTarget;
    int born; // the frame it was made in; -1 for the old objects
    bool garbageFromBirth;
    bool freed;
};

class YoungMutator {
  public:
    YoungMutator(QXObjectBase* global, uint32_t seed) : random_(seed) {
        // Old holders: arrays of structs under the global object, aged by two full collections.
        for (int32_t a = 0; a < kOldArrays; ++a) {
            RefDynamicArrayOfRValue* array = NewArray(kOldPerArray);
            Store(global, 1 + a, array);
            for (int32_t i = 0; i < kOldPerArray; ++i) {
                QXObjectBase* object = NewStruct();
                StoreElement(array, i, object);
                // The array's first elements are its edges; old nodes sit past them and stay.
                if (i >= kOldPerArray - kGcYoungEdges) AddNode(object, GcYoungKind::Struct, -1, false);
            }
            AddNode(array, GcYoungKind::Array, -1, false);
        }
        oldCount_ = static_cast<int>(nodes_.size());
        GC_FullCollect();
        GC_FullCollect();
    }

    // One frame of script work: everything reachable at its start may be stored anywhere.
    void Frame(int frame) {
        const std::vector<bool> reachable = Reachable();
        for (int i = 0; i < 24; ++i)
            Make(frame, reachable);
        for (int i = 0; i < 16; ++i) {
            const int holder = PickHolder(reachable);
            const int choice = Pick(4);
            int target = -1;                           // a cut
            if (choice == 0) target = Pick(oldCount_); // young (or old) holder -> old
            if (choice >= 2) target = PickHolder(reachable);
            if (target >= 0 && !reachable[target]) target = -1;
            SetEdge(holder, Pick(kGcYoungEdges), target);
        }
    }

    void CheckStep(int frame, const std::vector<bool>& olderAtStep) {
        const std::vector<bool> reachable = Reachable();
        for (size_t i = 0; i < nodes_.size(); ++i) {
            GcYoungNode& node = nodes_[i];
            if (node.freed) continue;
            if (node.watch->target == nullptr) {
                ASSERT_FALSE(reachable[i]) << "reachable object " << i << " was freed";
                node.freed = true;
                GC_RemoveFromRootContainer(node.watch);
                continue;
            }
            if (node.garbageFromBirth && frame - node.born >= kGarbageBound) {
                bool olderThroughout = true;
                for (int f = node.born; f <= frame; ++f)
                    olderThroughout = olderThroughout && olderAtStep[f];
                ASSERT_FALSE(olderThroughout) << "young garbage " << i << " made in frame " << node.born
                                              << " still there in frame " << frame;
            }
            if (!reachable[i]) continue;
            ASSERT_EQ(GC_GetSlotObject(node.object->slotIndex), node.object) << i;
            const RValue* label = node.object->FindSlot(kGcYoungLabelSlot);
            ASSERT_NE(label, nullptr) << i;
            ASSERT_EQ(label->val, static_cast<double>(i));
            if (node.kind == GcYoungKind::Weak) {
                const GcYoungNode& target = nodes_[node.weakTarget];
                ASSERT_EQ(static_cast<CWeakRef*>(node.object)->target,
                          target.freed ? nullptr : target.object);
            }
        }
    }

    int YoungFreed() const {
        int count = 0;
        for (const GcYoungNode& node : nodes_)
            count += node.freed && node.born >= 0 ? 1 : 0;
        return count;
    }

  private:
    int Pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

    void AddNode(QXObjectBase* object, GcYoungKind kind, int born, bool garbage, int weakTarget = -1) {
        const int label = static_cast<int>(nodes_.size());
        RValue value{};
        value.val = label;
        value.kind = RVK_NUMBER;
        StoreValue(object, kGcYoungLabelSlot, value);
        nodes_.push_back(GcYoungNode{object, kind, Watch(object), {-1, -1, -1}, weakTarget, born, garbage, false});
    }

    // A reachable node that can hold references: old or young, half the time among the youngest.
    int PickHolder(const std::vector<bool>& reachable) {
        const int count = static_cast<int>(reachable.size());
        for (int tries = 0; tries < 8; ++tries) {
            const int recent = std::min(count, 128);
            const int i = Pick(2) == 0 ? count - 1 - Pick(recent) : Pick(count);
            if (i < count && reachable[i] && nodes_[i].kind != GcYoungKind::Weak) return i;
        }
        return Pick(oldCount_);
    }

    void Make(int frame, const std::vector<bool>& reachable) {
        const int kind = Pick(5);
        if (kind == 4) {
            const int target = PickHolder(reachable);
            AddNode(WeakRef_Create(nodes_[target].object), GcYoungKind::Weak, frame, false, target);
            return;
        }
        // A fifth are garbage from the start; the rest go into a young or old holder at once.
        const bool garbage = Pick(5) == 0;
        QXObjectBase* object = kind == 3 ? static_cast<QXObjectBase*>(NewArray(kGcYoungEdges)) : NewStruct();
        AddNode(object, kind == 3 ? GcYoungKind::Array : GcYoungKind::Struct, frame, garbage);
        if (!garbage) SetEdge(PickHolder(reachable), Pick(kGcYoungEdges), static_cast<int>(nodes_.size()) - 1);
    }

    void SetEdge(int holder, int edge, int target) {
        GcYoungNode& node = nodes_[holder];
        QXObjectBase* targetObject = target >= 0 ? nodes_[target].object : nullptr;
        if (node.kind == GcYoungKind::Array)
            StoreElement(static_cast<RefDynamicArrayOfRValue*>(node.object), edge, targetObject);
        else
            Store(node.object, edge, targetObject);
        node.edges[edge] = target;
    }

    // The old nodes are always reachable (the global object holds their arrays, which hold them).
    std::vector<bool> Reachable() const {
        std::vector<int> roots(static_cast<size_t>(oldCount_));
        std::iota(roots.begin(), roots.end(), 0);
        return ReachableNodes(nodes_, roots, GcYoungKind::Weak);
    }

    std::mt19937 random_;
    std::vector<GcYoungNode> nodes_;
    int oldCount_ = 0;
};

class NestedYoung : public World, public ::testing::WithParamInterface<std::tuple<bool, uint32_t>> {};

TEST_P(NestedYoung, ReachableObjectsSurviveAndYoungGarbageGoesWhileAnOlderPassRuns) {
    if (std::get<0>(GetParam())) {
        GC_StartThread();
        GC_SetThreadSetting(true);
    }
    GC_SetBudget(0);
    YoungMutator mutator(global, std::get<1>(GetParam()));
    g_GC.workEstimate = 0.0f; // each step's least work follows this test's allocations alone
    std::vector<bool> olderAtStep;
    int olderSteps = 0;
    for (int frame = 0; frame < kGcYoungFrames; ++frame) {
        mutator.Frame(frame);
        // Keep a pass of generation 3 going: a new one starts as soon as one ends.
        if (!GC_IsPassInProgress()) GC_RequestCollection();
        const bool older = GC_IsPassInProgress() && g_GC.passGeneration >= 1;
        olderAtStep.push_back(older);
        olderSteps += older ? 1 : 0;
        GC_Collect(-1);
        ASSERT_NO_FATAL_FAILURE(mutator.CheckStep(frame, olderAtStep)) << "frame " << frame;
    }
    EXPECT_GT(olderSteps, kGcYoungFrames / 2) << "the older pass spans most steps";
    EXPECT_GT(mutator.YoungFreed(), kGcYoungFrames * 2) << "young garbage was freed during older passes";
    GC_FullCollect();
    olderAtStep.push_back(false);
    ASSERT_NO_FATAL_FAILURE(mutator.CheckStep(kGcYoungFrames, olderAtStep));
}

INSTANTIATE_TEST_SUITE_P(ThreadAndSeed, NestedYoung,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1u, 5u, 23u)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, uint32_t>>& info) {
                             return std::string(std::get<0>(info.param) ? "Thread" : "MainThread") + "Seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Young sweeps may stop as soon as they have freed their least count, for the test's lifetime.
class NoYoungSweepTime {
  public:
    NoYoungSweepTime() { g_GC.youngSweepLimit = 0; }
    ~NoYoungSweepTime() { g_GC.youngSweepLimit = saved_; }
    NoYoungSweepTime(const NoYoungSweepTime&) = delete;
    NoYoungSweepTime& operator=(const NoYoungSweepTime&) = delete;

  private:
    int64_t saved_ = g_GC.youngSweepLimit;
};

// The young collection just before an older pass starts: it frees the young garbage made since the
// previous pass started, and keeps what an older object or a young one from before that pass holds.
class BeforeOlderPass : public World {
  protected:
    void SetUp() override {
        World::SetUp();
        GC_SetBudget(0);
        g_GC.workEstimate = 0.0f;
    }

    // An empty work list of 1,024 items, so that a pass with much to note must grow it.
    static void SmallWorkList() {
        g_GC.youngWorkCount = 0;
        g_GC.youngWorkCapacity = 0;
        MemoryManager_Free(g_GC.youngWork);
        g_GC.youngWork = static_cast<GCWorkItem*>(
            MemoryManager_Alloc(sizeof(GCWorkItem) * 1024, __FILE__, __LINE__, false));
        g_GC.youngWorkCapacity = 1024;
    }

    // Young objects enough to mark that a pass of generation 0 spans steps.
    void YoungChain() {
        QXObjectBase* link = global;
        for (int i = 0; i < 400; ++i) {
            QXObjectBase* next = NewStruct();
            Store(link, i == 0 ? 6 : 1, next);
            link = next;
        }
    }

    // More garbage structs than a young collection frees before its time limit may stop it; every
    // 64th watched.
    static std::vector<CWeakRef*> WatchedGarbage() {
        std::vector<CWeakRef*> watches;
        for (int i = 0; i < 12288; ++i) {
            QXObjectBase* object = NewStruct();
            if (i % 64 == 0) watches.push_back(Watch(object));
        }
        return watches;
    }

    // Steps until the pass in progress ends, then starts a pass of generation 3 with one step.
    void StartOlderPassAfterThisOne() {
        FinishPass();
        g_GC.nextTarget = 3;
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsPassInProgress());
        ASSERT_EQ(g_GC.passGeneration, 3);
    }
};

TEST_F(BeforeOlderPass, FreesTheYoungGarbageOfThePreviousPassAndKeepsWhatOthersHold) {
    QXObjectBase* old = NewStruct();
    Store(global, 3, old);
    GC_Collect(2);
    ASSERT_EQ(old->generation, 1);
    QXObjectBase* earlier = NewStruct(); // young, made before the next pass
    Store(global, 1, earlier);
    YoungChain();
    g_GC.nextTarget = 0;
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsPassInProgress());
    ASSERT_EQ(g_GC.passGeneration, 0);

    QXObjectBase* heldByEarlier = NewStruct();
    Store(earlier, 1, heldByEarlier);
    QXObjectBase* holdsOld = NewStruct();
    Store(holdsOld, 1, old);
    Store(global, 4, holdsOld);
    Store(global, 3, nullptr); // the old object is reached only through a young one
    CWeakRef* garbage = Watch(NewStruct());
    const std::vector<CWeakRef*> kept = {Watch(earlier), Watch(heldByEarlier), Watch(holdsOld), Watch(old)};
    ASSERT_NO_FATAL_FAILURE(StartOlderPassAfterThisOne());

    EXPECT_FALSE(Alive(garbage)) << "young garbage does not wait for the older pass";
    ASSERT_NO_FATAL_FAILURE(FinishPass());
    for (CWeakRef* watch : kept)
        EXPECT_TRUE(Alive(watch));
    EXPECT_EQ(GC_GetSlotObject(heldByEarlier->slotIndex), heldByEarlier);
    EXPECT_EQ(GC_GetSlotObject(old->slotIndex), old);
}

// A young collection whose work list cannot grow (the heap refuses) frees nothing, for what it could
// not mark may be reachable; the next one with room frees the garbage and keeps the rest.
TEST_F(BeforeOlderPass, WithoutRoomToMarkItFreesNothing) {
    RefDynamicArrayOfRValue* held = NewArray(2000); // marking it queues more than the list's first room
    Store(global, 6, held);
    for (int32_t i = 0; i < 2000; ++i)
        StoreElement(held, i, NewStruct());
    for (int i = 0; i < 200; ++i)
        NewStruct();
    EXPECT_TRUE(GC_PrepareBitmap(g_GC.youngBits, g_GC.youngBitCount, true)); // sized for the table as it is now
    g_GC.youngWorkCount = 0;
    g_GC.youngWorkCapacity = 0;
    MemoryManager_Free(g_GC.youngWork);
    g_GC.youngWork = nullptr;
    g_GC.youngWork =
        static_cast<GCWorkItem*>(MemoryManager_Alloc(sizeof(GCWorkItem) * 1024, __FILE__, __LINE__, false));
    g_GC.youngWorkCapacity = 1024;
    const int32_t live = GC_GetLiveCount();

    MemoryManager_SetThreadHeapFailure(true); // the list's next room is a heap block
    GC_YoungBeforePass(false);
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_EQ(GC_GetLiveCount(), live);
    EXPECT_EQ(g_GC.youngWorkCapacity, 1024);

    GC_YoungBeforePass(false);
    EXPECT_LE(GC_GetLiveCount(), live - 200);
    for (int32_t i = 0; i < 2000; ++i)
        EXPECT_NE(GC_GetSlotObject(held->items[i].obj->slotIndex), nullptr);
}

// A young collection whose bitmap cannot grow to the slot table (the heap refuses) frees nothing and
// reads no bit past the old bitmap; the next one with room frees the garbage.
TEST_F(BeforeOlderPass, WithoutRoomForItsBitmapItFreesNothing) {
    GC_YoungBeforePass(false);
    const int32_t bits = g_GC.youngBitCount;
    while (g_GC.slots.capacity <= bits)
        NewStruct();
    SmallWorkList();
    const int32_t live = GC_GetLiveCount();

    MemoryManager_SetThreadHeapFailure(true);
    GC_YoungBeforePass(false);
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_EQ(g_GC.youngBitCount, bits);
    EXPECT_EQ(GC_GetLiveCount(), live);

    GC_YoungBeforePass(false);
    EXPECT_LT(GC_GetLiveCount(), live);
}

// A young sweep whose list of unreachable objects cannot grow (the heap refuses) frees what it noted
// and leaves the rest, with no array freed while garbage that may hold it is left; the next
// collection with room frees it all.
TEST_F(BeforeOlderPass, WithoutRoomToNoteTheGarbageItLeavesTheRest) {
    CWeakRef* array = Watch(NewArray(4));
    for (int i = 0; i < 70000; ++i)
        NewStruct();
    EXPECT_TRUE(GC_PrepareBitmap(g_GC.youngBits, g_GC.youngBitCount, true)); // sized for the table as it is now
    SmallWorkList();
    const int32_t live = GC_GetLiveCount();

    MemoryManager_SetThreadHeapFailure(true);
    GC_YoungBeforePass(false);
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_GT(GC_GetLiveCount(), 0);
    EXPECT_TRUE(Alive(array));

    GC_YoungBeforePass(false);
    EXPECT_LT(GC_GetLiveCount(), live - 70000);
    EXPECT_FALSE(Alive(array));
}

// Young objects stored into an old array while the heap refuses the remembered sets room: some
// references are missing from the sets. Answers the young objects.
std::vector<QXObjectBase*> StoreWithSetsRefused(RefDynamicArrayOfRValue* old, int32_t count) {
    std::vector<QXObjectBase*> young;
    for (int32_t i = 0; i < count; ++i)
        young.push_back(NewStruct());
    MemoryManager_SetThreadHeapFailure(true);
    for (int32_t i = 0; i < count; ++i)
        StoreElement(old, i, young[static_cast<size_t>(i)]);
    MemoryManager_SetThreadHeapFailure(false);
    return young;
}

// A remembered set refused a member: young collections free nothing until a pass of every generation,
// the next pass whatever its target, has marked from the roots; after it they free young garbage again.
TEST_F(BeforeOlderPass, ARefusedSetAddHoldsBackYoungCollectionsUntilAFullPass) {
    RefDynamicArrayOfRValue* old = NewArray(4000);
    Store(global, 6, old);
    GC_FullCollect();
    ASSERT_GT(old->generation, 0);
    const std::vector<QXObjectBase*> young = StoreWithSetsRefused(old, 4000);
    ASSERT_TRUE(g_GC.setRefused);

    CWeakRef* early = Watch(NewStruct());
    GC_YoungBeforePass(false);
    EXPECT_TRUE(Alive(early)) << "a young collection trusted sets that missed a member";

    g_GC.nextTarget = 0;
    ASSERT_NO_FATAL_FAILURE(FinishPass());
    EXPECT_EQ(g_GC.lastCollectedGeneration, kGCGenerations - 1);
    EXPECT_FALSE(Alive(early));
    EXPECT_FALSE(g_GC.setRefused);

    CWeakRef* late = Watch(NewStruct());
    GC_YoungBeforePass(false);
    EXPECT_FALSE(Alive(late)) << "young collections stay held back after the full pass";
    for (QXObjectBase* object : young)
        ASSERT_EQ(GC_GetSlotObject(object->slotIndex), object);
}

// The full pass after a refused set add rebuilds the sets from what it marks: a younger pass after it
// keeps every object an older one holds, those whose entries the heap refused included.
TEST_F(BeforeOlderPass, AfterARefusedSetAddYoungerPassesKeepWhatOlderObjectsHold) {
    RefDynamicArrayOfRValue* old = NewArray(4000);
    Store(global, 6, old);
    GC_FullCollect();
    const std::vector<QXObjectBase*> young = StoreWithSetsRefused(old, 4000);
    ASSERT_TRUE(g_GC.setRefused);
    GC_FullCollect();
    ASSERT_FALSE(g_GC.setRefused);
    ASSERT_GT(old->generation, young.front()->generation);

    for (int generation = 0; generation < kGCGenerations - 1; ++generation) {
        SCOPED_TRACE(generation);
        GC_Collect(generation);
        GC_YoungBeforePass(false);
        for (QXObjectBase* object : young)
            ASSERT_EQ(GC_GetSlotObject(object->slotIndex), object);
    }
}

// Until a pass has started since the generations were reset (or after a store made while the
// collector was off) no kept set can be trusted: the collection takes all of generation 0 from its
// remembered set instead.
TEST_F(BeforeOlderPass, WithoutATrustedKeptSetStartsFromTheRememberedSet) {
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "no pass since the reset" : "a store while the collector was off");
        if (!reset) {
            GC_Collect(-1);
            ASSERT_NO_FATAL_FAILURE(FinishPass());
        }
        QXObjectBase* held = NewStruct();
        if (!reset) g_GCEnabled = false;
        Store(global, 1, held);
        g_GCEnabled = true;
        if (!reset) GC_Remember(0, held); // what the barrier would have recorded
        CWeakRef* heldWatch = Watch(held);
        CWeakRef* garbage = Watch(NewStruct());
        g_GC.nextTarget = 3;
        GC_Collect(-1);
        ASSERT_EQ(g_GC.passGeneration, 3);
        EXPECT_FALSE(Alive(garbage));
        EXPECT_TRUE(Alive(heldWatch));
        ASSERT_NO_FATAL_FAILURE(FinishPass());
        EXPECT_TRUE(Alive(heldWatch));
        Store(global, 1, nullptr);
    }
}

// A young collection whose sweep is cut short frees part of its garbage; the rest stays in place,
// unreachable, answering its weak references until it goes over the following steps of the older pass.
TEST_F(BeforeOlderPass, ASweepCutShortLeavesTheRestToTheFollowingSteps) {
    YoungChain(); // enough for the older pass to span the steps below
    ASSERT_NO_FATAL_FAILURE(StartOlderPassAfterThisOne());
    const NoYoungSweepTime limit;
    QXObjectBase* held = NewStruct();
    Store(global, 2, held);
    const std::vector<CWeakRef*> garbage = WatchedGarbage();
    const auto waiting = [&garbage] {
        int count = 0;
        for (CWeakRef* watch : garbage) {
            if (!Alive(watch)) continue;
            ++count;
            EXPECT_EQ(GC_GetSlotObject(watch->target->slotIndex), watch->target);
        }
        return count;
    };
    // Each step's least work of the older pass stays at nothing, whatever was just made.
    const auto step = [] {
        g_GC.madeSinceStep = 0;
        g_GC.workEstimate = 0.0f;
        GC_Collect(-1);
    };
    step();
    const int afterFirst = waiting();
    EXPECT_GT(afterFirst, 0);
    EXPECT_LT(afterFirst, static_cast<int>(garbage.size()));
    for (int steps = 0; steps < 200 && waiting() > 0; ++steps) {
        ASSERT_TRUE(GC_IsPassInProgress());
        ASSERT_EQ(g_GC.passGeneration, 3);
        step();
    }
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(GC_GetSlotObject(held->slotIndex), held);
    Store(global, 2, nullptr);
}

// The young collection before an older pass stops at its time limit: what it left would belong to the
// pass until its end, so the pass starts a step later, after one more collection that frees it all.
TEST_F(BeforeOlderPass, CutShortItPutsThePassOffAStepUntilEverythingIsFreed) {
    YoungChain();
    g_GC.nextTarget = 0;
    GC_Collect(-1);
    ASSERT_NO_FATAL_FAILURE(FinishPass());
    const NoYoungSweepTime limit;
    const std::vector<CWeakRef*> garbage = WatchedGarbage();
    const auto waiting = [&garbage] {
        int count = 0;
        for (CWeakRef* watch : garbage)
            count += Alive(watch) ? 1 : 0;
        return count;
    };
    g_GC.nextTarget = 3;
    GC_Collect(-1);
    EXPECT_FALSE(GC_IsPassInProgress()) << "put off";
    EXPECT_GT(waiting(), 0);
    EXPECT_LT(waiting(), static_cast<int>(garbage.size()));
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsPassInProgress());
    EXPECT_EQ(g_GC.passGeneration, 3);
    EXPECT_EQ(waiting(), 0) << "nothing made before the pass waits for its end";
    FinishPass();
}

// The release of a reference to an array reaches the array: a cut-short sweep frees no array, so
// that none goes to the thread before garbage left behind that holds it (arrays go once nothing is left).
TEST_F(BeforeOlderPass, ACutShortSweepFreesNoArrayThatGarbageLeftBehindHolds) {
    GC_StartThread();
    GC_SetThreadSetting(true);
    YoungChain();
    ASSERT_NO_FATAL_FAILURE(StartOlderPassAfterThisOne());
    const NoYoungSweepTime limit;
    // One struct, then arrays each held by the struct made after it: a stop after an even count of
    // frees falls between an array and its holder.
    NewStruct();
    std::vector<std::pair<CWeakRef*, CWeakRef*>> pairs; // (array, holder)
    for (int i = 0; i < 9216; ++i) { // more holders than a collection frees before it may stop
        RefDynamicArrayOfRValue* array = NewArray(1);
        QXObjectBase* holder = NewStruct();
        Store(holder, 1, array);
        pairs.emplace_back(Watch(array), Watch(holder));
    }
    const auto step = [] {
        g_GC.madeSinceStep = 0;
        g_GC.workEstimate = 0.0f;
        GC_Collect(-1);
    };
    step();
    int holdersLeft = 0;
    for (const auto& [array, holder] : pairs) {
        if (!Alive(holder)) continue;
        ++holdersLeft;
        EXPECT_TRUE(Alive(array)) << "an array went before the garbage that holds it";
    }
    EXPECT_GT(holdersLeft, 0) << "the sweep was cut short";
    const auto anyAlive = [&pairs] {
        for (const auto& [array, holder] : pairs) {
            if (Alive(array) || Alive(holder)) return true;
        }
        return false;
    };
    for (int steps = 0; steps < 200 && anyAlive(); ++steps) {
        ASSERT_TRUE(GC_IsPassInProgress());
        step();
    }
    EXPECT_FALSE(anyAlive());
}

// A young list may still wait for the thread when the older pass hands over its own list: a holder
// waiting there must be freed no later than an array it holds that the pass freed, since its release
// of the reference reaches the array (the AddressSanitizer build catches the deleted array).
class YoungListBehindAPass : public World {};

TEST_F(YoungListBehindAPass, GoesWithThePassListThatFreesAnArrayItsObjectsHold) {
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "thread" : "main thread");
        if (threaded) GC_StartThread();
        GC_SetThreadSetting(threaded);
        RefDynamicArrayOfRValue* array = NewArray(1);
        QXObjectBase* holder = NewStruct();
        Store(holder, 1, array);
        CWeakRef* arrayWatch = Watch(array);
        // As a young collection cut short leaves them: the holder swept into its list, the array
        // (freed only once nothing is left) still in its slot for the pass to find.
        EXPECT_TRUE(GC_SweepObject(holder, holder->slotIndex, 1, g_GC.youngSwept));
        GC_FullCollect();
        EXPECT_FALSE(Alive(arrayWatch));
        EXPECT_EQ(g_GC.youngSwept.count, 0);
        GC_FullCollect(); // the thread deletes the array at its next list
    }
}

} // namespace
