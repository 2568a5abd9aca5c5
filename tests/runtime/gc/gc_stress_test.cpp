// A random mutator against a shadow reachability oracle: structs, arrays, methods and weak references
// are made, linked into old objects while passes run over several frames, relinked and cut; after
// every collection step no reachable object may be freed, and after every full collection every
// unreachable one must be gone. Each seed of a small table runs its own mutator in the same world:
// a lost store into an already marked holder shows up only in some runs, so one seed is not enough.
// Beside it, the heap totals read on another thread while the main thread uses the private pools.
#include "runtime/values/script_ref.h"
#include "support/gc_test_world.h"

#include "base/memory/bucket.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/value_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace gctest;

constexpr int32_t kEdges = 4;
constexpr int32_t kLabelSlot = 10;
constexpr int32_t kTextSlot = 11;
constexpr int32_t kRootSlots = 64;
constexpr uint32_t kSeeds[] = {3, 9, 11, 14, 17};
constexpr int kFrames = 150;

enum class Kind { Struct, Array, Method, Weak };

struct Node {
    QXObjectBase* object;
    Kind kind;
    CWeakRef* watch; // kept by the root container until the object is seen freed
    std::array<int, kEdges> edges;
    int weakTarget;
    bool freed;
};

class Mutator {
  public:
    Mutator(QXObjectBase* global, uint32_t seed) : global_(global), random_(seed) {
        roots_.fill(-1);
        RValue_SetString(&text_, "shared text");
    }
    ~Mutator() { RValue_Free(&text_); }

    // One frame of script work. Everything reachable when the frame starts is alive (the collector
    // runs between frames), so the frame may store any of it anywhere, as code holding locals does.
    void Frame(int newObjects) {
        const std::vector<bool> reachable = Reachable();
        for (int i = 0; i < newObjects; ++i)
            MakeObject(reachable);
        for (int i = 0; i < newObjects / 2; ++i) {
            const int target = PickHolder(reachable);
            if (target >= 0) Link(reachable, target);
        }
        for (int i = 0; i < newObjects / 6; ++i)
            Link(reachable, -1);
    }

    // After a collection step: nothing reachable is freed; weak references follow their targets.
    void CheckStep() {
        const std::vector<bool> reachable = Reachable();
        for (size_t i = 0; i < nodes_.size(); ++i) {
            Node& node = nodes_[i];
            if (node.freed) continue;
            if (node.watch->target == nullptr) {
                ASSERT_FALSE(reachable[i]) << "reachable object " << i << " was freed";
                node.freed = true;
                GC_RemoveFromRootContainer(node.watch);
                continue;
            }
            if (!reachable[i]) continue;
            ASSERT_EQ(GC_GetSlotObject(node.object->slotIndex), node.object) << i;
            const RValue* label = node.object->FindSlot(kLabelSlot);
            ASSERT_NE(label, nullptr) << i;
            ASSERT_EQ(label->val, static_cast<double>(i));
            if (node.kind == Kind::Weak) {
                auto* weak = static_cast<CWeakRef*>(node.object);
                const Node& target = nodes_[node.weakTarget];
                if (target.freed) // seen freed above (a lower index); its watch may be gone too
                    ASSERT_EQ(weak->target, nullptr);
                else
                    ASSERT_EQ(weak->target, target.object);
            }
        }
    }

    // After a full collection: exactly the reachable objects remain.
    void CheckFull() {
        CheckStep();
        const std::vector<bool> reachable = Reachable();
        for (size_t i = 0; i < nodes_.size(); ++i)
            ASSERT_EQ(!nodes_[i].freed, static_cast<bool>(reachable[i])) << "object " << i;
    }

    void CutRoots() {
        for (int edge = 0; edge < kRootSlots; ++edge)
            SetEdge(-1, edge, -1);
    }

    int32_t TextCount() const { return text_.str->refCount; }

  private:
    int Pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

    // A random reachable node, or -1 for the global object; half the picks are among the youngest
    // nodes, so that young objects move between young holders while a pass marks them.
    int PickHolder(const std::vector<bool>& reachable) {
        const int count = static_cast<int>(reachable.size());
        for (int tries = 0; tries < 8 && count > 0; ++tries) {
            const int recent = std::min(count, 256);
            const int i = Pick(2) == 0 ? count - 1 - Pick(recent) : Pick(count);
            if (reachable[i] && nodes_[i].kind != Kind::Weak) return i;
        }
        return -1;
    }

    // Stores target (or cuts, for -1) at a random edge of a random holder; the global object offers all
    // its root slots, so that many objects stay reachable and passes have old holders to scan.
    void Link(const std::vector<bool>& reachable, int target) {
        const int holder = PickHolder(reachable);
        SetEdge(holder, Pick(holder < 0 ? kRootSlots : kEdges), target);
    }

    void SetEdge(int holder, int edge, int target) {
        QXObjectBase* targetObject = target >= 0 ? nodes_[target].object : nullptr;
        if (holder < 0) {
            roots_[edge % kRootSlots] = target;
            Store(global_, 1 + edge % kRootSlots, targetObject);
            return;
        }
        Node& node = nodes_[holder];
        switch (node.kind) {
        case Kind::Struct:
            Store(node.object, edge, targetObject);
            break;
        case Kind::Array:
            StoreElement(static_cast<RefDynamicArrayOfRValue*>(node.object), edge, targetObject);
            break;
        case Kind::Method: {
            edge = 0;
            const RValue value = targetObject != nullptr ? ObjectValue(targetObject) : Undefined();
            GC_PushOwner(node.object);
            RValue_Copy(&static_cast<CScriptRef*>(node.object)->boundSelf, &value);
            GC_PopOwner();
            break;
        }
        case Kind::Weak:
            return;
        }
        node.edges[edge] = target;
    }

    void MakeObject(const std::vector<bool>& reachable) {
        const int label = static_cast<int>(nodes_.size());
        Node node{nullptr, static_cast<Kind>(Pick(4)), nullptr, {-1, -1, -1, -1}, -1, false};
        switch (node.kind) {
        case Kind::Struct:
            node.object = NewStruct();
            if (Pick(4) == 0) StoreValue(node.object, kTextSlot, text_);
            break;
        case Kind::Array:
            node.object = NewArray(kEdges);
            break;
        case Kind::Method:
            node.object = new CScriptRef();
            break;
        case Kind::Weak: {
            const int target = PickHolder(reachable);
            if (target < 0) {
                node.kind = Kind::Struct;
                node.object = NewStruct();
                break;
            }
            node.object = WeakRef_Create(nodes_[target].object);
            node.weakTarget = target;
            break;
        }
        }
        RValue labelValue{};
        labelValue.val = label;
        labelValue.kind = RVK_NUMBER;
        StoreValue(node.object, kLabelSlot, labelValue);
        node.watch = Watch(node.object);
        nodes_.push_back(node);
        // Most new objects go into an older one at once; some are garbage from the start.
        if (Pick(5) != 0) Link(reachable, label);
    }

    std::vector<bool> Reachable() const {
        std::vector<int> roots;
        for (int root : roots_) {
            if (root >= 0) roots.push_back(root);
        }
        return ReachableNodes(nodes_, roots, Kind::Weak);
    }

    QXObjectBase* global_;
    std::mt19937 random_;
    std::vector<Node> nodes_;
    std::array<int, kRootSlots> roots_;
    RValue text_{};
};

// Run with the thread on and off, and with a small budget and none: with none, every stage of a pass
// (marking, the sweep, compaction, promotion) spans steps while the mutator works in between.
class CollectorStress : public World, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(CollectorStress, ReachableObjectsSurviveAndUnreachableOnesGo) {
    if (std::get<0>(GetParam())) {
        GC_StartThread();
        GC_SetThreadSetting(true);
    }
    GC_SetBudget(std::get<1>(GetParam()));
    g_GC.workEstimate = 0.0f; // the least work of a step follows this test's allocations alone
    for (uint32_t seed : kSeeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Mutator mutator(global, seed);
        for (int frame = 1; frame <= kFrames; ++frame) {
            mutator.Frame(32);
            GC_Collect(-1);
            // The thread's last freeing time, read as the collector's statistics read it meanwhile.
            EXPECT_GE(GC_GetThreadFreeTime(), 0);
            ASSERT_NO_FATAL_FAILURE(mutator.CheckStep()) << "frame " << frame;
            if (frame % 50 == 0) {
                GC_FullCollect();
                ASSERT_NO_FATAL_FAILURE(mutator.CheckFull()) << "frame " << frame;
            }
        }
        mutator.CutRoots();
        GC_FullCollect();
        ASSERT_NO_FATAL_FAILURE(mutator.CheckFull());
        GC_FullCollect();
        EXPECT_EQ(mutator.TextCount(), 1) << "every copy of the string was released";
    }
}

// An out-of-memory report on another thread prints the heap totals, which count the free slots of
// the value pool and of the interpreter's stack pool while the main thread takes and returns them.
using PrivatePools = World;

TEST_F(PrivatePools, HeapTotalsOnAnotherThreadWhileTheMainThreadUsesThem) {
    std::atomic<bool> stop{false};
    std::thread reporter([&stop] {
        uint64_t used = 0, free = 0, peak = 0;
        while (!stop)
            MemoryManager_GetHeapTotals(&used, &free, &peak);
    });
    for (int round = 0; round < 20000; ++round) {
        RValue* slot = ValuePool_Alloc();
        ValuePool_Return(slot);
        if (round % 16 == 0) g_InterpreterStackPool.Free(g_InterpreterStackPool.Alloc());
    }
    stop = true;
    reporter.join();
}

INSTANTIATE_TEST_SUITE_P(ThreadAndBudget, CollectorStress,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(5, 0)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Thread" : "MainThread") +
                                    (std::get<1>(info.param) == 0 ? "NoBudget" : "SmallBudget");
                         });

} // namespace
