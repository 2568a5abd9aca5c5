#include "instance/commands/target_iterator.h"
#include "instance/events/event_phases.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/instance_physics.h"
#include "instance/skeletal_sprite.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/value_pool.h"
#include "runtime/values/weak_ref.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "support/collector_root.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

using testvalues::ErrorOf;
using world::Event;
using world::Object;

namespace {

class InstanceLifecycleTest : public InstanceWorld {
  protected:
    static std::string Id(const CInstance* instance) { return std::to_string(instance->id); }
};

TEST_F(InstanceLifecycleTest, CreateRunsPreCreateThenCreate) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(0, 0, 1), Event(14, 0, 2)})}));
    bool createdFlagDuringCreate = true;
    Hook(1) = [&](CInstance* self, CInstance*) { createdFlagDuringCreate = self->flags & INSTANCE_CREATED; };
    CInstance* a = Command_CreateInstance(0, 5, 6, -3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"2:" + Id(a), "1:" + Id(a)}));
    EXPECT_FALSE(createdFlagDuringCreate);
    EXPECT_TRUE(a->flags & INSTANCE_CREATED);
    EXPECT_EQ(a->depth, -3);
    EXPECT_EQ(CInstance::Find(a->id), a);
    EXPECT_EQ(m_room->active.tail, a);

    g_CodeErrorsMuted = true;
    EXPECT_EQ(Command_CreateInstance(9, 0, 0, 0), nullptr);
    EXPECT_TRUE(g_CodeErrorSeen);
}

// A creation refused memory at any of its requests leaves no list of the object holding an instance whose
// construction failed (and whose memory went with it): the events that walk the lists read each one.
TEST_F(InstanceLifecycleTest, ACreationRefusedAtAnyRequestLeavesNoListHoldingAFreedInstance) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(0, 0, 1)})}));
    CObject* object = Object_Get(0);
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        MemoryManager_SetOutOfMemoryHandler(
            answer == heapcountdown::Answer::ScriptError ? heapcountdown::RaiseOutOfMemory : nullptr);
        for (int64_t allowed = 0; allowed < 200; ++allowed) {
            SCOPED_TRACE(allowed);
            MemoryManager_SetThreadHeapCountdown(allowed);
            CInstance* made = nullptr;
            try {
                made = Command_CreateInstance(0, 5, 6, -3);
            } catch (const std::bad_alloc&) {
            } catch (const QXKVLException&) {
            }
            MemoryManager_SetThreadHeapCountdown(-1);
            for (const CObject* holder : {object}) {
                int32_t listed = 0;
                for (auto* node = holder->ownInstances.head; node != nullptr; node = node->next, ++listed)
                    EXPECT_EQ(node->value->object, holder);
                EXPECT_EQ(listed, holder->ownInstances.count);
            }
            if (made != nullptr) break;
        }
    }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
}

// A creation or copy refused memory while the instance joins the room leaves it in none of the lists it
// had joined: every instance its object lists is one the room knows, so no list outlives the room's hold
// on an instance the collector will free.
TEST_F(InstanceLifecycleTest, AnInstanceRefusedMemoryWhileJoiningTheRoomIsListedNowhere) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    CObject* object = Object_Get(0);
    CInstance* source = Create(0);
    for (const bool copy : {false, true})
        for (const heapcountdown::Answer answer :
             {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            MemoryManager_SetOutOfMemoryHandler(
                answer == heapcountdown::Answer::ScriptError ? heapcountdown::RaiseOutOfMemory : nullptr);
            for (int64_t allowed = 0; allowed < 200; ++allowed) {
                SCOPED_TRACE(std::to_string(allowed) + (copy ? " copy" : " create"));
                MemoryManager_SetThreadHeapCountdown(allowed);
                CInstance* made = nullptr;
                try {
                    made = copy ? Command_CopyInstance(source, false) : Command_CreateInstance(0, 5, 6, -3);
                } catch (const std::bad_alloc&) {
                } catch (const QXKVLException&) {
                }
                MemoryManager_SetThreadHeapCountdown(-1);
                for (auto* node = object->ownInstances.head; node != nullptr; node = node->next)
                    EXPECT_EQ(InstanceMap_Find(node->value->id), node->value);
                for (auto* node = object->allInstances.head; node != nullptr; node = node->next)
                    EXPECT_EQ(InstanceMap_Find(node->value->id), node->value);
                if (made != nullptr) break;
            }
        }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
}

// A copy whose variables cannot all be given room fails: it is never handed out with some missing.
TEST_F(InstanceLifecycleTest, ACopyRefusedRoomForAVariableFails) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    CInstance* source = Create(0);
    constexpr int32_t kVariables = 40; // several doublings of the copy's slot map
    for (int32_t i = 0; i < kVariables; ++i)
        RValue_SetReal(source->GetOrCreateSlot(100003 + i), i);
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            CInstance* copy = Command_CopyInstance(source, false);
            ASSERT_NE(copy, nullptr);
            for (int32_t i = 0; i < kVariables; ++i) {
                const RValue* slot = copy->FindSlot(100003 + i);
                ASSERT_NE(slot, nullptr) << "variable " << i << " missing from a copy reported made";
                EXPECT_EQ(slot->val, i);
            }
        },
        [](bool) {});
    EXPECT_TRUE(finished);
}

TEST_F(InstanceLifecycleTest, DestroyRunsDestroyOnceAndCleanUpAlways) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(1, 0, 1), Event(12, 0, 2)})}));
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    const int32_t idA = a->id, idB = b->id;
    Instance_DestroyTarget(a, a, -1, true);
    Instance_DestroyTarget(a, a, -1, true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + Id(a), "2:" + Id(a)}));
    EXPECT_TRUE(a->flags & INSTANCE_DEAD);

    Log().clear();
    Instance_DestroyTarget(b, b, b->id, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"2:" + Id(b)}));
    EXPECT_TRUE(b->flags & INSTANCE_DEAD);
    EXPECT_EQ(Room_DeathCount, 2);

    m_room->Clean(false);
    EXPECT_EQ(m_room->active.count, 0);
    EXPECT_EQ(CInstance::Find(idA), nullptr);
    EXPECT_EQ(CInstance::Find(idB), nullptr);
    EXPECT_EQ(Object_Get(0)->allInstances.count, 0);
}

// A destruction whose Destroy or Clean Up event raises (its code's error, or a nesting too deep to run
// it) still ends with the instance dead, and the error goes on: a live instance left marked as being
// destroyed could never be destroyed again. Object 0 performs its Step event on itself until the nesting
// is full and destroys itself there, where its Destroy event is refused.
TEST_F(InstanceLifecycleTest, ADestructionWhoseEventRaisesStillEndsDead) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(1, 0, 1), Event(12, 0, 2), Event(3, 0, 3)})}));
    const std::string tooDeep =
        "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";
    struct Case {
        const char* what;
        int raisingCode; // the event code that raises its own error, or 0
        bool destroyEvent, fromFullNesting;
        std::string error;
    };
    const Case cases[] = {
        {"the Destroy event refused at the full nesting", 0, true, true, tooDeep},
        {"the Destroy event raises", 1, true, false, "Destroy failed"},
        {"the Clean Up event raises", 2, true, false, "Clean Up failed"},
        {"the Clean Up event raises, without the Destroy event", 2, false, false, "Clean Up failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world::ResetLog();
        CInstance* a = Create(0);
        const int32_t id = a->id;
        const auto destroy = [&] { Instance_DestroyTarget(a, a, -1, c.destroyEvent); };
        if (c.raisingCode != 0)
            Hook(c.raisingCode) = [&](CInstance*, CInstance*) { Code_RaiseErrorText(c.error.c_str()); };
        Hook(3) = [&](CInstance* self, CInstance*) {
            if (Event_NestingDepth() < kMaxEventNesting)
                PerformEvent(self, self, self->object_index, 3, 0);
            else
                destroy();
        };
        EXPECT_EQ(ErrorOf([&] { c.fromFullNesting ? PerformEvent(a, a, 0, 3, 0) : destroy(); }), c.error);
        EXPECT_EQ(Event_NestingDepth(), 0);
        EXPECT_TRUE(a->flags & INSTANCE_DEAD);
        EXPECT_EQ(Room_DeathCount, 1);
        // Destroyed once: asked again, it runs no event.
        world::ResetLog();
        destroy();
        EXPECT_TRUE(Log().empty());
        m_room->Clean(false);
        EXPECT_EQ(CInstance::Find(id), nullptr);
        EXPECT_EQ(m_room->active.count, 0);
    }
}

TEST_F(InstanceLifecycleTest, InstancesCreatedDuringAPassGetNoEventInThatPass) {
    ASSERT_TRUE(LoadObjects({Object("spawner", -1, {Event(3, 0, 1)})}));
    CInstance* first = Create(0);
    CInstance* spawned = nullptr;
    Hook(1) = [&](CInstance*, CInstance*) {
        if (!spawned) spawned = Create(0);
    };
    Event_DispatchStep(0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + Id(first)}));
    Log().clear();
    Event_DispatchStep(0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + Id(first), "1:" + Id(spawned)}));
}

TEST_F(InstanceLifecycleTest, DeactivationSkipsAtOnceAndLeavesTheListsAfterThePhase) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(3, 0, 1), Event(3, 2, 2)})}));
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    Hook(1) = [&](CInstance* self, CInstance*) {
        if (self == a) self->Deactivate();
    };
    Event_DispatchStep(0);
    EXPECT_EQ(Object_Get(0)->allInstances.count, 2);
    Event_DispatchStep(2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + Id(a), "1:" + Id(b), "2:" + Id(b)}));
    b->Deactivate();
    Run_ApplyPendingChanges();
    EXPECT_EQ(Object_Get(0)->allInstances.count, 0);
    EXPECT_EQ(m_room->deactivated.count, 2);
    EXPECT_TRUE(a->flags & INSTANCE_IN_DEACTIVATED_LIST);

    // Activated during a phase: found through the pending list until the lists are updated.
    b->Activate();
    TargetIterator it;
    it.Init(0, nullptr, nullptr, false);
    EXPECT_EQ(it.Get(), b);
    it.Advance();
    EXPECT_EQ(it.Get(), nullptr);
    Run_ApplyPendingChanges();
    EXPECT_EQ(m_room->active.tail, b);
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 1);
    EXPECT_FALSE(b->flags & INSTANCE_IN_DEACTIVATED_LIST);
}

TEST_F(InstanceLifecycleTest, DeactivatedThenReactivatedInOnePhaseKeepsItsPlace) {
    ASSERT_TRUE(LoadObjects({Object("a")}));
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    a->Deactivate();
    a->Activate();
    Run_ApplyPendingChanges();
    EXPECT_EQ(m_room->active.head, a);
    EXPECT_EQ(m_room->active.tail, b);
}

TEST_F(InstanceLifecycleTest, ObjectChangedTwiceInAPhaseIsRelinkedOnceFromTheFirstObject) {
    ASSERT_TRUE(LoadObjects({Object("first"), Object("second"), Object("third", -1, {Event(3, 0, 1)})}));
    CInstance* a = Create(0);
    a->ChangeObject(1);
    a->ChangeObject(2);
    EXPECT_EQ(ChangedInstanceList.count, 1);
    EXPECT_EQ(a->changedFromObject, Object_Get(0));
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 1);
    EXPECT_TRUE(a->flags & INSTANCE_OBJECT_CHANGED);
    Run_ApplyPendingChanges();
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 0);
    EXPECT_EQ(Object_Get(1)->ownInstances.count, 0);
    EXPECT_EQ(Object_Get(2)->ownInstances.count, 1);
    EXPECT_FALSE(a->flags & INSTANCE_OBJECT_CHANGED);
    EXPECT_EQ(ChangedInstanceList.count, 0);
    Event_DispatchStep(0);
    EXPECT_EQ(Log().size(), 1u);
}

// The times the list holds the instance.
int32_t Listed(const SLinkedList<CInstance*>& list, const CInstance* instance) {
    int32_t times = 0;
    for (const auto* node = list.head; node != nullptr; node = node->next)
        times += node->value == instance ? 1 : 0;
    return times;
}

// The pending changes applied at a phase's end, memory refused from any request on (the refusal raised):
// each instance is listed once by the object its lists belong to, with its object change still pending
// (the old object) or applied (the new one), never half moved; a reactivated instance waits on the
// deactivated list or has joined its object. The next application completes what was left.
TEST_F(InstanceLifecycleTest, PendingChangesRefusedAtAnyRequestAreAppliedWholeOrLeftPending) {
    ASSERT_TRUE(LoadObjects({Object("parent"), Object("first", 0), Object("second", 0), Object("third")}));
    const int32_t from[] = {1, 1, 2, 3};
    const int32_t to[] = {2, 3, 1, 1};
    // Each instance's lists are those of the object named, and of its ancestors; none when null.
    const auto expectListedBy = [](const CInstance* instance, const CObject* expected) {
        for (int32_t index = 0; index < Object_Count(); ++index) {
            const CObject* object = Object_Get(index);
            const bool ancestor = expected != nullptr && Object_IsChildOf(expected, index);
            EXPECT_EQ(Listed(object->ownInstances, instance), object == expected ? 1 : 0) << index;
            EXPECT_EQ(Listed(object->allInstances, instance), object == expected || ancestor ? 1 : 0)
                << index;
        }
    };
    bool raised = true;
    for (int64_t allowed = 0; raised; ++allowed) {
        ASSERT_LT(allowed, 200);
        SCOPED_TRACE(allowed);
        std::vector<CInstance*> made;
        for (const int32_t object : from)
            made.push_back(Create(object));
        CInstance* sleeper = made.back(); // reactivated in the phase, and changed too
        sleeper->Deactivate();
        Run_ApplyPendingChanges();
        sleeper->Activate();
        for (size_t i = 0; i < made.size(); ++i)
            made[i]->ChangeObject(to[i]);
        raised = false;
        MemoryManager_SetOutOfMemoryHandler(heapcountdown::RaiseOutOfMemory);
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            Run_ApplyPendingChanges();
        } catch (const std::bad_alloc&) {
            raised = true;
        } catch (const QXKVLException&) {
            raised = true;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        MemoryManager_SetOutOfMemoryHandler(nullptr);
        for (size_t i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(i);
            CInstance* instance = made[i];
            const bool pending = (instance->flags & INSTANCE_OBJECT_CHANGED) != 0;
            EXPECT_EQ(pending, ChangedInstanceList.Contains(instance));
            if (pending) {
                EXPECT_EQ(instance->changedFromObject, Object_Get(from[i]));
            }
            const bool waiting = (instance->flags & INSTANCE_IN_DEACTIVATED_LIST) != 0;
            EXPECT_TRUE(!waiting || ActivationChangeList.Contains(instance));
            expectListedBy(instance, waiting ? nullptr : Object_Get(pending ? from[i] : to[i]));
        }
        Run_ApplyPendingChanges();
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_FALSE(made[i]->flags & (INSTANCE_OBJECT_CHANGED | INSTANCE_IN_DEACTIVATED_LIST));
            expectListedBy(made[i], Object_Get(to[i]));
            m_room->DeleteInstance(made[i], false);
        }
        if (HasFailure()) break;
    }
}

// An object change and an activation change made in one phase: once the phase ends, the instance is in
// its new object's lists exactly when it is on the active list, once, and in the old object's not at all.
TEST_F(InstanceLifecycleTest, AChangedInstanceWhoseActivationChangedInThePhaseIsListedByItsObjectOnlyWhenActive) {
    ASSERT_TRUE(LoadObjects({Object("parent"), Object("first", 0), Object("second", 0)}));
    for (const bool deactivate : {true, false}) {
        SCOPED_TRACE(deactivate ? "deactivated and changed" : "activated and changed");
        CInstance* a = Create(1);
        if (!deactivate) {
            a->Deactivate();
            Run_ApplyPendingChanges();
        }
        if (deactivate)
            a->Deactivate();
        else
            a->Activate();
        a->ChangeObject(2);
        Run_ApplyPendingChanges();
        const int32_t listed = deactivate ? 0 : 1;
        EXPECT_EQ(Object_Get(1)->ownInstances.count, 0);
        EXPECT_EQ(Object_Get(2)->ownInstances.count, listed);
        EXPECT_EQ(Object_Get(0)->allInstances.count, listed);
        EXPECT_EQ(Command_InstanceCount(2), listed);
        m_room->DeleteInstance(a, false);
    }
}

// A copy of an instance changed this step is linked to its current object at once: it counts there
// without a changed-this-step flag of its own.
TEST_F(InstanceLifecycleTest, ACopyOfAChangedInstanceCountsInItsObject) {
    ASSERT_TRUE(LoadObjects({Object("first"), Object("second")}));
    CInstance* a = Create(0);
    a->ChangeObject(1);
    CInstance* copy = Command_CopyInstance(a, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->flags & INSTANCE_OBJECT_CHANGED);
    EXPECT_EQ(Command_InstanceCount(1), 2);
    Run_ApplyPendingChanges();
    EXPECT_EQ(Command_InstanceCount(1), 2);
    EXPECT_EQ(Command_InstanceCount(0), 0);
}

// A copy made while its source is being destroyed, deactivated or marked starts live: it can be
// destroyed in turn, and its Destroy event runs.
TEST_F(InstanceLifecycleTest, ACopyMadeInADestroyEventStartsLive) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(1, 0, 1), Event(12, 0, 2)})}));
    CInstance* source = Create(0);
    CInstance* copy = nullptr;
    Hook(1) = [&](CInstance* self, CInstance*) {
        if (copy == nullptr) copy = Command_CopyInstance(self, false);
    };
    Instance_DestroyTarget(source, source, -1, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags & (INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_STARTED |
                             INSTANCE_IN_DEACTIVATED_LIST | INSTANCE_MARKED | INSTANCE_MARKED_DESTROY_EVENT),
              0u);
    Log().clear();
    Instance_DestroyTarget(copy, copy, copy->id, true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + Id(copy), "2:" + Id(copy)}));
    EXPECT_TRUE(copy->flags & INSTANCE_DEAD);

    // A marked source (deferred destruction) leaves the marked count to its own instances.
    CInstance* marked = Create(0);
    marked->flags |= INSTANCE_MARKED | INSTANCE_MARKED_DESTROY_EVENT | INSTANCE_DEACTIVATED;
    CInstance* markedCopy = Command_CopyInstance(marked, false);
    EXPECT_EQ(markedCopy->flags & INSTANCE_NOT_LIVE, 0u);
}

TEST_F(InstanceLifecycleTest, ChangeWithEventsRunsTheOldEndAndTheNewStart) {
    ASSERT_TRUE(LoadObjects({Object("old", -1, {Event(1, 0, 1), Event(12, 0, 2)}),
                             Object("new", -1, {Event(14, 0, 3), Event(0, 0, 4)})}));
    CInstance* a = Create(0);
    Command_ChangeInstance(a, 0, true);
    EXPECT_TRUE(Log().empty());
    Command_ChangeInstance(a, 1, true);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + Id(a), "2:" + Id(a), "3:" + Id(a), "4:" + Id(a)}));
}

TEST_F(InstanceLifecycleTest, CopyFromCopiesStateAndVariablesButNotThePathStart) {
    ASSERT_TRUE(LoadObjects({Object("a")}));
    CInstance* source = Create(0, 10, 20);
    source->SetSpeed(3);
    Instance_SetAlarm(source, 2, 9);
    source->SetPathIndex(4);
    source->pathState->pathStartX = 77;
    RValue text{};
    RValue_SetString(&text, "carried");
    RValue_Copy(source->GetOrCreateSlot(100003), &text);
    RValue_Free(&text);

    CInstance* copy = new CInstance(0, 0, 0, 0, false);
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->id, source->id);
    EXPECT_EQ(copy->x, 10);
    EXPECT_EQ(copy->speed, 3);
    EXPECT_EQ(Instance_GetAlarm(copy, 2), 9);
    EXPECT_EQ(copy->GetPathIndex(), 4);
    EXPECT_EQ(copy->pathState->pathStartX, 0);
    RValue* copied = copy->FindSlot(100003);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(RValue_StringOrEmpty(copied), "carried");
    EXPECT_EQ(copied->str, source->FindSlot(100003)->str);
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 2);
    delete copy;
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 1);
}

// Every instance freed while it is in its room's lists loses its physics body, also when all are
// deleted at once.
TEST_F(InstanceLifecycleTest, DeletingEveryInstanceReleasesTheirBodies) {
    ASSERT_TRUE(LoadObjects({Object("a")}));
    static std::vector<int32_t> released;
    released.clear();
    Instance_SetPhysicsHooks({nullptr, [](CInstance* instance) {
                                  released.push_back(instance->id);
                                  instance->physicsObject = nullptr;
                              }});
    int32_t body = 0;
    CInstance* a = Create(0);
    a->physicsObject = &body;
    Create(0);
    const int32_t id = a->id;
    Instance_DeleteAll();
    Instance_SetPhysicsHooks({});
    EXPECT_EQ(released, std::vector<int32_t>{id});
}

TEST_F(InstanceLifecycleTest, LinkLastAnswersWhetherTheInstanceWasGathered) {
    ASSERT_TRUE(LoadObjects({Object("a")}));
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    EXPECT_FALSE(a->LinkLast());
    EXPECT_FALSE(b->LinkLast());
    EXPECT_TRUE(a->LinkLast());
    EXPECT_EQ(b->withLink.next, &a->withLink);
}

// A script instance made without linking (outside every room) stays out of the engine's lists and
// queues, since the collector may free it at any time, and its object may be deleted before it.
TEST_F(InstanceLifecycleTest, AnUnlinkedInstanceJoinsNoTreeAndHoldsNoObject) {
    ObjectInfo info = Object("wall");
    info.solid = true;
    info.depth = 5;
    ASSERT_TRUE(LoadObjects({info}));
    auto* hidden = new CInstance(0, 0, 0, 0, false);
    EXPECT_EQ(hidden->object, nullptr);
    EXPECT_EQ(hidden->object_index, 0);
    EXPECT_TRUE(hidden->flags & INSTANCE_SOLID);
    EXPECT_EQ(hidden->depth, 5);
    hidden->SetPosition(10, 10);
    EXPECT_FALSE(hidden->movedLink.IsLinked());
    hidden->ComputeBoundingBox(true);
    EXPECT_FALSE(hidden->flags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_TRUE(Object_Delete(0));
    delete hidden;
    CollisionTree_UpdateMoved();
}

} // namespace

namespace {

// The collector runs here, on the main thread, with the instance layer's roots.
class InstanceCollectorTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        testroots::InstallMainThreadCollector();
        GC_AddRootSource(Instance_CollectRoots);
        m_budget = GC_GetBudget();
    }
    void TearDown() override {
        GC_SetBudget(m_budget);
        testroots::RemoveCollectorRoot();
        GC_RemoveRootSource(Instance_CollectRoots);
        GC_StopThread();
        InstanceWorld::TearDown();
    }

    int64_t m_budget = 0;
};

// An instance keeps the sequence instance that drives it alive.
TEST_F(InstanceCollectorTest, AnInstanceMarksTheObjectThatDrivesIt) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    auto* instance = new CInstance(0, 0, 100001, 0, false);
    EXPECT_TRUE(GC_AddToRootContainer(instance));
    QXObjectBase* driver = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    instance->sequenceInstance = driver;
    GC_WriteBarrier(instance, driver);
    CWeakRef* watch = gctest::Watch(driver);
    gctest::FinishPass();
    GC_Collect(4);
    gctest::FinishPass();
    EXPECT_TRUE(gctest::Alive(watch));
    GC_RemoveFromRootContainer(instance);
}

// An instance made while the collector's slot table is full, each single request refused: it is not
// made, or the collector tracks it (the rooms let their instances go to the collector, which would
// never free one without its slot).
TEST_F(InstanceCollectorTest, AnInstanceTheCollectorCannotTrackIsNotMade) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    g_GCEnabled = true;
    while (g_GC.slots.capacity == 0 || g_GC.slots.liveCount < g_GC.slots.capacity)
        gctest::NewStruct();
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [] {
            auto* made = new CInstance(0, 0, 100030, 0, false);
            EXPECT_TRUE(GC_InSlotTable(made));
        },
        [](bool) {}));
}

// The class object that instances take as their prototype is a root while new instances are given
// it. A pass that finds the last instances unreachable leaves it, so one made while the sweep that
// takes them spans steps (before their deletion lets it go) keeps a live prototype; once every
// instance is gone the collector takes it, and the next instance gets a new one.
TEST_F(InstanceCollectorTest, ThePrototypeOutlivesTheSweepOfTheLastInstances) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    GC_SetBudget(0); // every step does only its least work: the sweep spans steps
    g_GC.workEstimate = 0.0f;
    QXObjectBase* prototype = nullptr;
    for (int32_t id = 100010; id < 100013; ++id) // unreachable once made
        prototype = (new CInstance(0, 0, id, 0, false))->prototype;
    CWeakRef* watch = gctest::Watch(prototype);
    for (int i = 0; i < 5000; ++i)
        gctest::NewStruct();

    g_GC.nextTarget = 0;
    while (!(GC_IsPassInProgress() && g_GC.stage == GCStage::Sweep)) {
        GC_Collect(-1);
        ASSERT_FALSE(GC_CompletedThisFrame()) << "the pass reaches its sweep";
    }
    auto* made = new CInstance(0, 0, 100020, 0, false);
    EXPECT_TRUE(GC_AddToRootContainer(made));
    ASSERT_EQ(made->prototype, prototype);
    gctest::FinishPass();
    EXPECT_TRUE(gctest::Alive(watch));
    EXPECT_EQ(GC_GetSlotObject(made->prototype->slotIndex), made->prototype);

    GC_RemoveFromRootContainer(made);
    GC_FullCollect(); // the last instance goes
    GC_FullCollect();
    EXPECT_FALSE(gctest::Alive(watch)) << "no instance left: the collector takes it";
    auto* next = new CInstance(0, 0, 100021, 0, false);
    EXPECT_EQ(GC_GetSlotObject(next->prototype->slotIndex), next->prototype);
    EXPECT_STREQ(next->prototype->className, "[[Instance]]");
}

// The last instance is deleted (as on the collector's thread) and the main thread makes an instance
// right after the count of instances has been lowered (the hook): that instance, and every one made
// after it, has the prototype the collector roots.
TEST_F(InstanceCollectorTest, AnInstanceMadeAsTheLastOneIsFreedSharesThePrototypeOfLaterOnes) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    auto* last = new CInstance(0, 0, 100030, 0, false);
    static CInstance* madeMeanwhile = nullptr;
    madeMeanwhile = nullptr;
    g_InstanceGonePoint.Set([] {
        if (madeMeanwhile == nullptr) madeMeanwhile = new CInstance(0, 0, 100031, 0, false);
    });
    delete last;
    g_InstanceGonePoint.Set(nullptr);
    ASSERT_NE(madeMeanwhile, nullptr);
    EXPECT_TRUE(GC_AddToRootContainer(madeMeanwhile));
    auto* later = new CInstance(0, 0, 100032, 0, false);
    EXPECT_TRUE(GC_AddToRootContainer(later));
    EXPECT_EQ(later->prototype, madeMeanwhile->prototype);
    GC_FullCollect();
    EXPECT_EQ(GC_GetSlotObject(madeMeanwhile->prototype->slotIndex), madeMeanwhile->prototype);
    GC_RemoveFromRootContainer(madeMeanwhile);
    GC_RemoveFromRootContainer(later);
}

// A swept instance leaves every shared list and gives up its skeleton (and the skin's use) in its
// pre-free step, which the sweep runs on the main thread: the collector's thread then only deletes it.
TEST_F(InstanceCollectorTest, PreFreeLeavesTheListsAndReleasesTheSkeleton) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    auto* instance = new CInstance(0, 0, 100002, 0, true);
    ASSERT_EQ(Object_Get(0)->allInstances.count, 1);
    instance->SetSpriteIndex(world::SkeletalSprite(10, false));
    CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    const char* parts[] = {"default"};
    CSkeletonSkin* skin = skeleton->CreateSkin("mine", parts, 1);
    EXPECT_TRUE(GC_AddToRootContainer(skin));
    ASSERT_TRUE(skeleton->SetSkin(skin));
    ASSERT_EQ(skin->useCount, 1);
    CWeakRef* watch = WeakRef_Create(instance);
    EXPECT_TRUE(GC_AddToRootContainer(watch));

    instance->PreFree();
    EXPECT_EQ(instance->skeleton, nullptr);
    EXPECT_EQ(skin->useCount, 0);
    EXPECT_EQ(Object_Get(0)->allInstances.count, 0);
    EXPECT_FALSE(gctest::Alive(watch));
    delete instance;
    GC_RemoveFromRootContainer(skin);
}

} // namespace

namespace {

// An instance the room holds is kept by the root set, also when the set is refused the room to take it:
// the creation then fails rather than hand out an instance the collector may free while it is in use.
TEST_F(InstanceCollectorTest, AnInstanceTheRootSetCannotTakeIsNotMade) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {})}));
    CPtrSet* kept = GC_GetRootContainer()->kept;
    while (!kept->GrowsOnInsert())
        Create(0);
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] { (void)Command_CreateInstance(0, 0, 0, 0); },
        [&](bool) {
            for (CInstance* instance = m_room->active.head; instance; instance = instance->roomNext)
                EXPECT_NE(GC_GetRootContainer()->kept->Find(instance), nullptr) << "instance " << instance->id;
        });
    EXPECT_TRUE(finished);
    // The collector frees them as the world ends.
    while (CInstance* instance = m_room->active.head)
        m_room->DeleteInstance(instance, true);
}

} // namespace
