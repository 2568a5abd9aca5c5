/*
 * Drives the built-in entry points that create, destroy, change, count, find, activate, copy and
 * place instances, passing them script-style argument lists and then reading the instances and
 * rooms that result. The fixture loads three objects whose events write to one shared log, so a
 * test can check which events ran, for which id and in what order. Several tests clear that log
 * just before the call they measure. Flags on an instance change at once, while moves between room
 * lists wait for Run_ApplyPendingChanges, so tests call it wherever the later state matters. The
 * write guard, managed mode, current room and frame number are globals shared with the code under
 * test.
 */
#include "instance/builtins/builtin_entries.h"
#include "instance/builtins/game_family.h"
#include "instance/builtins/instance_variables.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_ref.h"
#include "instance/instances/managed_write_check.h"
#include "instance/saving/managed_mode.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/ref_array.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/value_pool.h"
#include "runtime/values/variable_access.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

using testvalues::ErrorOf;
using testvalues::Held;
using testvalues::MutedErrors;
using testvalues::Real;
using world::Entry;
using world::Event;
using world::Object;

namespace {

// Objects: 0 "base" (logs Create 1, Destroy 2, Clean Up 3, PreCreate 4), 1 "child" of base, 2 "other".
class InstanceBuiltinsTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The second argument of Object is the parent's index, and the third of Event is the
        // number that the log records, so Entry(4, id) followed by Entry(1, id) reads as
        // PreCreate, then Create. "child" lists no events but logs the same numbers through its
        // parent. "other" has neither parent nor events, so destroying its instances logs nothing.
        ASSERT_TRUE(LoadObjects(
            {Object("base", -1, {Event(0, 0, 1), Event(1, 0, 2), Event(12, 0, 3), Event(14, 0, 4)}),
             Object("child", 0), Object("other")}));
    }
    void TearDown() override {
        // A test may return with the guard still raised, or stop early at a failed ASSERT, so both
        // globals are put back here rather than at the end of each test.
        g_ManagedWriteGuard = ManagedWriteGuard{};
        Instance_SetManagedMode(false);
        InstanceWorld::TearDown();
    }

    // The id a reference result names (kind ref, tag 0x7FF80000 above it).
    static int32_t RefId(const Held& result) {
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_REF);
        EXPECT_EQ(static_cast<uint64_t>(result->v64) >> 32, 0x7FF80000u);
        // Only the low 32 bits hold the id. An id of -1 is stored as 0xFFFFFFFF there with the tag
        // above it intact, and the cast back to a signed type gives -1 again.
        return static_cast<int32_t>(result->v64 & 0xFFFFFFFF);
    }
    // Stores the bare pointer in the value. The tests that build such objects delete them by hand,
    // after overwriting the slots that point to them.
    static RValue ObjectValue(QXObjectBase* object) {
        RValue value = testvalues::Make(RVK_OBJECT);
        value.obj = object;
        return value;
    }
};

TEST_F(InstanceBuiltinsTest, CreateByDepthRunsPreCreateAndCreateAndAnswersAReference) {
    // The arguments are x, y, depth and object index. Self is null: creation by depth needs no
    // calling instance.
    const int32_t id =
        RefId(CallEntry(F_InstanceCreateDepth, nullptr, {Real(3), Real(4), Real(-7), Real(0)}));
    CInstance* made = CInstance::Find(id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(4, id), Entry(1, id)}));
    EXPECT_EQ(made->depth, -7);
    EXPECT_TRUE(made->flags & INSTANCE_CREATED);

    // A missing object: the error, and a reference whose id word is -1.
    MutedErrors muted;
    EXPECT_EQ(RefId(CallEntry(F_InstanceCreateDepth, nullptr, {Real(0), Real(0), Real(0), Real(9)})), -1);
    EXPECT_TRUE(g_CodeErrorSeen);
}

TEST_F(InstanceBuiltinsTest, ANonStructFifthArgumentRaisesAndTheInstanceIsStillMade) {
    // The same call is made twice. ErrorOf takes the message of the first; with errors muted the
    // second runs to its end, so its returned reference and its events can be checked.
    EXPECT_EQ(ErrorOf([&] {
                  CallEntry(F_InstanceCreateDepth, nullptr, {Real(0), Real(0), Real(0), Real(0), Real(5)});
              }),
              "argument 5 needs to be a struct");
    // The first call may have logged events of its own, so the log is emptied to leave just the
    // second instance's entries.
    Log().clear();
    MutedErrors muted;
    const int32_t id =
        RefId(CallEntry(F_InstanceCreateDepth, nullptr, {Real(0), Real(0), Real(0), Real(0), Real(5)}));
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(4, id), Entry(1, id)}));
}

TEST_F(InstanceBuiltinsTest, AVariablesStructIsCopiedAfterPreCreateAndItsMethodsAreReboundPerInstance) {
    QXObjectBase* variables = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    *variables->GetOrCreateSlotById(40) = Real(12);
    auto* method = new CScriptRef();
    // The method starts out bound to the struct itself. A boundSelf naming the instance afterwards
    // proves the rebinding, and the original still naming the struct proves that a copy was
    // changed and not the shared method.
    method->boundSelf = ObjectValue(variables);
    method->boundValue = ObjectValue(variables);
    *variables->GetOrCreateSlotById(41) = ObjectValue(method);
    // Create sees the variable, PreCreate does not yet.
    std::vector<bool> seen;
    // Both hooks push into one vector, so its order is the order of the events: two creations must
    // give false, true, false, true.
    Hook(4) = [&](CInstance* self, CInstance*) { seen.push_back(self->FindSlot(40) != nullptr); };
    Hook(1) = [&](CInstance* self, CInstance*) { seen.push_back(self->FindSlot(40) != nullptr); };

    std::vector<CInstance*> made;
    // Two instances come from one struct, because a method rebound in place would pass for the
    // first and then reach the second already bound to the wrong instance.
    for (int i = 0; i < 2; ++i) {
        const int32_t id = RefId(CallEntry(F_InstanceCreateDepth, nullptr,
                                           {Real(0), Real(0), Real(0), Real(0), ObjectValue(variables)}));
        made.push_back(CInstance::Find(id));
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    for (CInstance* instance : made) {
        ASSERT_NE(instance->FindSlot(40), nullptr);
        EXPECT_EQ(instance->FindSlot(40)->val, 12);
        const RValue* slot = instance->FindSlot(41);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(RValue_GetKind(slot), RVK_OBJECT);
        auto* copy = static_cast<CScriptRef*>(slot->obj);
        // A different pointer is required: two instances sharing one method object could not each
        // have their own boundSelf.
        EXPECT_NE(copy, method);
        EXPECT_EQ(copy->boundSelf.obj, instance);
    }
    EXPECT_EQ(method->boundSelf.obj, variables);
    // Each copy is deleted by hand, so its slot is overwritten with a number straight away. Left
    // as it was, the slot would hold a pointer to freed memory when the instance is torn down. The
    // struct's own slot gets the same treatment below.
    for (CInstance* instance : made) {
        delete instance->FindSlot(41)->obj;
        *instance->FindSlot(41) = Real(0);
    }
    delete method;
    *variables->FindSlot(41) = Real(0);
    delete variables;
}

// The struct whose members a number conversion below takes out, as variable_struct_remove does.
QXObjectBase* s_shrinkingVariables = nullptr;
// The plain members take ids 40 to 45. The function below and the test that uses it walk the same
// range.
constexpr int32_t kFirstPlainMember = 40;
constexpr int32_t kPlainMembers = 6;

// Stands in as a script's valueOf: it strips the plain members from the struct and answers 5, the
// number that x should end up with. The member holding x is left in place, since its value is the
// one being converted at that moment.
void ValueOfEmptyingTheStruct(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    for (int32_t id = kFirstPlainMember; id < kFirstPlainMember + kPlainMembers; ++id) {
        ObjectSlotMap::Element* entry = s_shrinkingVariables->slotMap->Find(id);
        // Members already taken out are skipped, so a second conversion of the same object changes
        // nothing and still answers 5.
        if (entry == nullptr) continue;
        // The slot pointer is taken out of the entry before Remove, as the entry is not to be used
        // after it. The slot goes back to the pool last, with its string freed and its kind reset,
        // so the pool gets no slot that still owns text.
        RValue* slot = entry->value;
        RValue_Free(slot);
        slot->kind = RVK_UNDEFINED;
        s_shrinkingVariables->slotMap->Remove(id);
        ValuePool_Return(slot);
    }
    *result = Real(5);
}

// A built-in's setter may run script code (here a struct's valueOf, as x converts it to a number)
// that changes the variables struct: every member still arrives as it was when the instance was made.
TEST_F(InstanceBuiltinsTest, AVariablesStructChangedByASetterStillGivesEveryMemberAsItWas) {
    // The motion variables are registered so that "x" has an id and a setter; without them the
    // write would not reach a conversion. The instance built-in count is taken after registration,
    // so that it covers the new entries.
    Variable_BuiltIn_Init();
    InstanceVariables_RegisterMotion();
    g_InstanceBuiltinCount = g_BuiltinVariableCount;
    const int32_t xId = Variable_BuiltIn_Find("x");
    ASSERT_GE(xId, 0);

    QXObjectBase* variables = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    s_shrinkingVariables = variables;
    RValue plain;
    JS_NewObject(&plain);
    QXObjectBase* converted = plain.obj;
    CScriptRef* valueOf = Script_NewFunctionObject(ValueOfEmptyingTheStruct, 0, false);
    converted->AddObject("valueOf", valueOf, 7);
    *variables->GetOrCreateSlotById(xId) = ObjectValue(converted);
    for (int32_t id = kFirstPlainMember; id < kFirstPlainMember + kPlainMembers; ++id)
        RValue_SetString(variables->GetOrCreateSlotById(id), ("member " + std::to_string(id)).c_str());

    // Once x is set, the six strings are gone from the struct. A copy that walked the live struct
    // would lose the members it reached after x, so this passes only if their values are secured
    // before a setter can run.
    const int32_t id =
        RefId(CallEntry(F_InstanceCreateDepth, nullptr, {Real(0), Real(0), Real(0), Real(0), ObjectValue(variables)}));
    CInstance* made = CInstance::Find(id);
    ASSERT_NE(made, nullptr);
    // Reading 5 proves that the setter called valueOf. Without this check the test could pass with
    // the struct never having been emptied.
    EXPECT_EQ(made->x, 5);
    for (int32_t member = kFirstPlainMember; member < kFirstPlainMember + kPlainMembers; ++member) {
        const RValue* slot = made->FindSlot(member);
        ASSERT_NE(slot, nullptr) << member;
        ASSERT_EQ(RValue_GetKind(slot), RVK_STRING) << member;
        EXPECT_STREQ(RValue_StringOrEmpty(slot), ("member " + std::to_string(member)).c_str());
    }

    // What refers goes before what is referred to: the x slot is overwritten before the struct is
    // deleted, and the converted object, which holds valueOf, is deleted before valueOf itself.
    s_shrinkingVariables = nullptr;
    *variables->FindSlot(xId) = Real(0);
    delete variables;
    delete converted;
    delete valueOf;
    // This fixture's TearDown does not free the variable table, so the test that filled it does so
    // here.
    Variable_BuiltIn_Free();
}

// Memory refused while the variables struct is copied in, raised or answered with null: the instance
// comes out whole (PreCreate, Create, every member), or, already seen by PreCreate's code, destroyed as
// instance_destroy destroys it (Destroy, Clean Up, dead) with the refusal passed on. None stays live
// without its Create event, and the room's purge leaves nothing of it.
TEST_F(InstanceBuiltinsTest, AVariablesStructRefusedMemoryGivesAWholeInstanceOrADestroyedOne) {
    QXObjectBase* variables = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    constexpr int32_t kFirst = 40, kMembers = 12;
    for (int32_t id = kFirst; id < kFirst + kMembers; ++id)
        RValue_SetString(variables->GetOrCreateSlotById(id), ("member " + std::to_string(id)).c_str());
    // Empties the room between rounds. The loop reads roomNext after destroying an instance, which
    // relies on Instance_Destroy only marking it and leaving it linked until Clean removes it.
    const auto purge = [&] {
        for (CInstance* instance = m_room->active.head; instance; instance = instance->roomNext)
            Instance_Destroy(instance);
        m_room->Clean(true);
    };
    // Once first, so that the pools the creation draws on hold what they keep.
    (void)Command_CreateInstance(0, 0, 0, 0, nullptr, variables);
    purge();

    // Both ways of refusing memory are tried, since one leaves through a raised error and the
    // other through a null that the calling code has to notice.
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::ScriptError, heapcountdown::Answer::Null}) {
        int32_t destroyed = 0;
        // The three callbacks form one round: clear the log, attempt the creation, then judge what
        // is left in the room.
        heapcountdown::EachRefusalFrom([&] { Log().clear(); },
                                       [&] { (void)Command_CreateInstance(0, 0, 0, 0, nullptr, variables); },
                                       [&](const heapcountdown::Run& run) {
                                           // The purge that closes each round leaves the room
                                           // empty, so the tail is either the instance of this
                                           // round or null.
                                           CInstance* made = m_room->active.tail;
                                           if (made != nullptr) {
                                               const int32_t id = made->id;
                                               const std::vector<std::string> whole{Entry(4, id), Entry(1, id)};
                                               // PreCreate followed by Destroy and Clean Up, with
                                               // no Create between: the trace of a creation given
                                               // up after PreCreate's code had already seen the
                                               // instance.
                                               const std::vector<std::string> gone{Entry(4, id), Entry(2, id),
                                                                                   Entry(3, id)};
                                               if (Log() == gone) {
                                                   ++destroyed;
                                                   // A destroyed instance must come with an ending
                                                   // other than Completed, so the caller learns of the
                                                   // refusal. The reverse is not demanded: a whole
                                                   // instance is accepted whatever the ending.
                                                   EXPECT_NE(run.ending, heapcountdown::Ending::Completed);
                                                   EXPECT_TRUE(made->flags & INSTANCE_DEAD);
                                                   EXPECT_FALSE(made->flags & INSTANCE_CREATED);
                                               } else {
                                                   EXPECT_EQ(Log(), whole);
                                                   EXPECT_TRUE(made->flags & INSTANCE_CREATED);
                                                   for (int32_t member = kFirst; member < kFirst + kMembers;
                                                        ++member)
                                                       EXPECT_NE(made->FindSlot(member), nullptr) << member;
                                               }
                                           } else {
                                               // With no instance in the room the refusal came
                                               // before PreCreate, so no event may have been logged
                                               // for it.
                                               EXPECT_TRUE(Log().empty());
                                           }
                                           // Purging runs Destroy and Clean Up for a live instance
                                           // and so writes to the log. That is harmless because
                                           // the next round begins by clearing it.
                                           purge();
                                       },
                                       answer);
        // Guards against an empty success: at least one refusal has to land between PreCreate and
        // Create, or the destroyed branch above was not tested.
        EXPECT_GT(destroyed, 0);
    }
    delete variables;
}

TEST_F(InstanceBuiltinsTest, CreateOnALayerThatIsMissing) {
    Held name = Held::Text("Walls");
    // The type of the layer argument decides the outcome. A name raises an error that quotes it,
    // while a number just prints a console line and returns a reference with id word -4, unlike
    // the -1 given for a missing object.
    EXPECT_EQ(ErrorOf([&] {
                  CallEntry(F_InstanceCreateLayer, nullptr, {Real(0), Real(0), *name, Real(0)});
              }),
              "instance_create_layer :: specified layer \"Walls\" does not exist");
    Held byId;
    const std::string printed = DebugConsoleOutput([&] {
        byId = CallEntry(F_InstanceCreateLayer, nullptr, {Real(0), Real(0), Real(3), Real(0)});
    });
    EXPECT_EQ(printed, "Specified layer does not exist\n");
    EXPECT_EQ(RefId(byId), -4);
    // Checked after both calls, so neither the name nor the number may have left an instance or
    // run an event.
    EXPECT_EQ(m_room->active.count, 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(InstanceBuiltinsTest, ChangeAndDestroyRunTheirEventsAsTheTableSays) {
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    Log().clear();
    // Into its own object: nothing, not even events.
    CallEntry(F_InstanceChange, a, {Real(0), Real(1)});
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(ChangedInstanceList.count, 0);

    // Destroyed twice: Destroy once.
    CallEntry(F_InstanceDestroy, a, {});
    // By now the instance is flagged dead, so the repeated call adds no entries: the log keeps one
    // Destroy and one Clean Up.
    CallEntry(F_InstanceDestroy, a, {});
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(2, a->id), Entry(3, a->id)}));

    // With a target and false: Clean Up only.
    Log().clear();
    // The first argument names the target, so a is merely the caller, and being dead already does
    // not stop it from destroying b. The 0 leaves out Entry(2).
    CallEntry(F_InstanceDestroy, a, {Real(b->id), Real(0)});
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(3, b->id)}));
    EXPECT_TRUE(b->flags & INSTANCE_DEAD);
}

TEST_F(InstanceBuiltinsTest, ManagedObjectsUnderTheDrawAndDestroyGuard) {
    // The flag goes on the object before Create, because an instance takes its managed state from
    // its object when it is made.
    Object_Get(2)->flags |= COBJECT_MANAGED;
    CInstance* managed = Create(2);
    // A count above zero raises the guard; nothing else has to be set for the refusal.
    g_ManagedWriteGuard.count = 1;
    EXPECT_EQ(ErrorOf([&] { CallEntry(F_InstanceDestroy, managed, {}); }),
              "Unable to destroy managed object during draw or destroy event and before the rollback start "
              "event.");
    // Here the refusal holds and the instance stays alive, in contrast to the change below.
    EXPECT_FALSE(managed->flags & INSTANCE_DEAD);
    // The change is refused with the error, then made all the same.
    MutedErrors muted;
    CallEntry(F_InstanceChange, managed, {Real(1), Real(0)});
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_EQ(managed->object_index, 1);
}

TEST_F(InstanceBuiltinsTest, ManagedInstancesRefuseWritesUnderTheGuardAndUnmanagedReferences) {
    Object_Get(2)->flags |= COBJECT_MANAGED;
    CInstance* managed = Create(2);
    CInstance* plain = Create(1);
    Instance_SetManagedMode(true);
    const int32_t hp = Code_Variable_FindOrAdd("hp");
    RValue five = Real(5);
    // Written while the guard is down, so that the refused write later has a known value, 5, to
    // leave untouched.
    ASSERT_TRUE(Variable_SetValue(managed, hp, ARRAY_INDEX_NONE, &five));
    ASSERT_NE(Variable_FindOwnSlot(managed, hp), nullptr);

    g_ManagedWriteGuard.count = 1;
    // The guard's message is added to the end of the error text, which is why both errors expected
    // under this guard finish with this sentence.
    g_ManagedWriteGuard.message = "Managed object can't be changed during the draw event";
    RValue six = Real(6);
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(managed, hp, ARRAY_INDEX_NONE, &six); }),
              "Writing to variable 'hp' in managed object 'other' which is read-only. Managed object can't be "
              "changed during the draw event");
    // Still 5 and not 6: the check comes before the store, so a refused write changes nothing.
    EXPECT_EQ(Variable_FindOwnSlot(managed, hp)->val, 5);
    // Unmanaged instances are written as ever, and a managed one may not be made.
    ASSERT_TRUE(Variable_SetValue(plain, hp, ARRAY_INDEX_NONE, &six));
    EXPECT_EQ(Variable_FindOwnSlot(plain, hp)->val, 6);
    EXPECT_EQ(ErrorOf([&] { CallEntry(F_InstanceCreateDepth, nullptr, {Real(0), Real(0), Real(0), Real(2)}); }),
              "Unable to create managed object during draw or destroy event and before the rollback start "
              "event. Managed object can't be changed during the draw event");

    // With the guard lowered a managed instance takes references to managed instances only.
    g_ManagedWriteGuard = ManagedWriteGuard{};
    RValue toPlain = Real(0);
    Instance_SetRef(&toPlain, plain->id);
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(managed, hp, ARRAY_INDEX_NONE, &toPlain); }),
              "Writing reference to unmanaged object 'child' to variable 'hp' in managed object 'other'.");
    // The slot keeps its number, showing that a refused reference is not stored in part.
    EXPECT_EQ(RValue_GetKind(Variable_FindOwnSlot(managed, hp)), RVK_NUMBER);
    RValue toManaged = Real(0);
    Instance_SetRef(&toManaged, managed->id);
    ASSERT_TRUE(Variable_SetValue(managed, hp, ARRAY_INDEX_NONE, &toManaged));
    EXPECT_EQ(RValue_GetKind(Variable_FindOwnSlot(managed, hp)), RVK_REF);
}

TEST_F(InstanceBuiltinsTest, ARunningRollbackSessionOnlyMarksManagedInstances) {
    Object_Get(2)->flags |= COBJECT_MANAGED;
    CInstance* managed = Create(2);
    // Confirms that the object's flag reached the instance; the marking tested below applies to
    // managed instances.
    ASSERT_TRUE(managed->flags & INSTANCE_MANAGED);
    Collision_RollbackActive = true;
    // A frame number other than zero lets the test tell a recorded destroyFrame from an untouched
    // one.
    Run_FrameNumber = 7;
    // The target -1 is the caller. The first call asks for no Destroy event and the second asks
    // for one, yet the first mark stands: the count stays 1 and INSTANCE_MARKED_DESTROY_EVENT
    // stays off.
    CallEntry(F_InstanceDestroy, managed, {Real(-1), Real(0)});
    CallEntry(F_InstanceDestroy, managed, {Real(-1), Real(1)});
    EXPECT_TRUE(managed->flags & INSTANCE_MARKED);
    EXPECT_FALSE(managed->flags & INSTANCE_MARKED_DESTROY_EVENT);
    EXPECT_FALSE(managed->flags & INSTANCE_DEAD);
    EXPECT_EQ(Room_MarkedCount, 1);
    EXPECT_EQ(managed->destroyFrame, 7);
    Run_FrameNumber = 0;
}

TEST_F(InstanceBuiltinsTest, CountsExistenceAndFinding) {
    CInstance* a = Create(0);
    CInstance* c = Create(1);
    CInstance* o = Create(2);
    // There is one instance of each object, and a child counts as its parent, so object 0 gives 2.
    // The target -3 covers all three, -1 is the caller, an instance id counts itself, and the
    // unknown object 9 gives 0.
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(0)}), 2);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(-3)}), 3);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(-1)}), 1);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(c->id)}), 1);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(9)}), 0);
    EXPECT_EQ(EntryNumber(F_InstanceExists, a, {Real(1)}), 1);
    EXPECT_EQ(EntryNumber(F_InstanceExists, a, {testvalues::Make(RVK_UNDEFINED)}), 0);
    // Positions count from zero and include children: for object 0, position 0 is a and position 1
    // is c. Position 2 is past the end and, like -1, gives the plain number -4 instead of a
    // reference.
    EXPECT_EQ(RefId(CallEntry(F_InstanceFind, a, {Real(0), Real(1)})), c->id);
    EXPECT_EQ(EntryNumber(F_InstanceFind, a, {Real(0), Real(2)}), -4);
    EXPECT_EQ(EntryNumber(F_InstanceFind, a, {Real(0), Real(-1)}), -4);

    // Changed into the object during this step, and activated during this step: both counted.
    o->ChangeObject(1);
    // Object 0 now covers a, c and the changed o, so 3, though the change is still pending; object
    // 2 has already lost its only instance.
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(0)}), 3);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(2)}), 0);
    Run_ApplyPendingChanges();
    c->Deactivate();
    Run_ApplyPendingChanges();
    // Deactivating c leaves a and o. Activating object 1 below brings c back into the count before
    // the change is applied: 3 for object 0, and 2 for object 1, namely c and o.
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(0)}), 2);
    CallEntry(F_InstanceActivateObject, a, {Real(1)});
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(0)}), 3);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, a, {Real(1)}), 2);
    EXPECT_EQ(EntryNumber(F_InstanceExists, a, {Real(c->id)}), 1);

    // Only instances count: neither the global struct (-5) nor a struct as self or other.
    RValue made{};
    JS_NewObject(&made);
    // The real global object is kept and put back before the struct is deleted, so the global
    // never points to freed memory.
    QXObjectBase* global = GC_GetGlobalObject();
    ASSERT_TRUE(GC_SetGlobalObject(made.obj));
    EXPECT_EQ(EntryNumber(F_InstanceExists, a, {Real(-5)}), 0);
    ASSERT_TRUE(GC_SetGlobalObject(global));
    // The targets -1 and -2 mean self and other. The struct is passed as both to
    // Instance_TargetExists, so either target leads to it and must give 0, while an instance in
    // the same place gives 1.
    for (int32_t target : {-1, -2}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(EntryNumber(F_InstanceExists, made.obj, {Real(target)}), 0);
        EXPECT_EQ(EntryNumber(F_InstanceNumber, made.obj, {Real(target)}), 0);
        EXPECT_EQ(Instance_TargetExists(made.obj, made.obj, target), 0);
        EXPECT_EQ(Instance_TargetExists(a, a, target), 1);
    }
    delete made.obj;
}

TEST_F(InstanceBuiltinsTest, NearestAndFurthest) {
    Create(0, 10, 0);
    CInstance* near = Create(1, 3, 4);
    CInstance* tie = Create(1, -3, -4);
    CInstance* far = Create(2, 100, 0);
    // From the origin the distances are 10, 5, 5 and 100, so near and tie are level and the one
    // made first wins. From (-6, -8) tie is 5 away and near is 15, which settles the next query
    // without a tie.
    EXPECT_EQ(RefId(CallEntry(F_InstanceNearest, nullptr, {Real(0), Real(0), Real(0)})), near->id);
    EXPECT_EQ(RefId(CallEntry(F_InstanceNearest, nullptr, {Real(-6), Real(-8), Real(1)})), tie->id);
    EXPECT_EQ(RefId(CallEntry(F_InstanceFurthest, nullptr, {Real(0), Real(0), Real(-3)})), far->id);
    // An instance id is not taken as an object here, although F_InstanceNumber accepts one; the
    // answer is -4, as for an unknown object.
    EXPECT_EQ(EntryNumber(F_InstanceNearest, nullptr, {Real(0), Real(0), Real(near->id)}), -4);
    EXPECT_EQ(EntryNumber(F_InstanceNearest, nullptr, {Real(0), Real(0), Real(9)}), -4);
}

TEST_F(InstanceBuiltinsTest, DeactivationAndActivation) {
    CInstance* me = Create(0);
    CInstance* a = Create(1, 50, 50);
    CInstance* b = Create(2, 500, 500);
    // The argument 1 spares the caller. The flags are set at once, before the pending changes move
    // the instances to the other list.
    CallEntry(F_InstanceDeactivateAll, me, {Real(1)});
    EXPECT_FALSE(me->flags & INSTANCE_DEACTIVATED);
    EXPECT_TRUE(a->flags & INSTANCE_DEACTIVATED);
    EXPECT_TRUE(b->flags & INSTANCE_DEACTIVATED);
    Run_ApplyPendingChanges();
    CallEntry(F_InstanceActivateAll, me, {});
    Run_ApplyPendingChanges();
    EXPECT_EQ(m_room->active.count, 3);

    // A region, then everything in the same step: every remaining active instance goes.
    CallEntry(F_InstanceDeactivateRegion, me, {Real(0), Real(0), Real(100), Real(100), Real(1), Real(0)});
    EXPECT_TRUE(a->flags & INSTANCE_DEACTIVATED);
    EXPECT_TRUE(me->flags & INSTANCE_DEACTIVATED);
    EXPECT_FALSE(b->flags & INSTANCE_DEACTIVATED);
    CallEntry(F_InstanceDeactivateAll, me, {Real(0)});
    EXPECT_TRUE(b->flags & INSTANCE_DEACTIVATED);
    Run_ApplyPendingChanges();
    EXPECT_EQ(m_room->deactivated.count, 3);

    // Activating a region outside: instances without a sprite are tested by their position.
    CallEntry(F_InstanceActivateRegion, me, {Real(0), Real(0), Real(100), Real(100), Real(0)});
    // The final 0 picks what lies outside, so b at (500, 500) comes back and a at (50, 50) does
    // not.
    EXPECT_FALSE(b->flags & INSTANCE_DEACTIVATED);
    EXPECT_TRUE(a->flags & INSTANCE_DEACTIVATED);
    CallEntry(F_InstanceActivateObject, me, {Real(a->id)});
    EXPECT_FALSE(a->flags & INSTANCE_DEACTIVATED);
}

// A persistent room keeps its deactivated instances in the id map while another room runs: an id
// found there is not the current room's to activate.
TEST_F(InstanceBuiltinsTest, AnIdOfAnotherRoomsDeactivatedInstanceActivatesNothing) {
    CInstance* me = Create(0);
    CInstance* kept = Create(1);
    kept->Deactivate();
    Run_ApplyPendingChanges();
    CRoomInstances other;
    // The current room is swapped for an empty one during a single call and put back before the
    // checks, so a failed check does not leave the global pointing to a local object.
    Room_Current = &other;
    CallEntry(F_InstanceActivateObject, me, {Real(kept->id)});
    Room_Current = m_room.get();
    EXPECT_TRUE(kept->flags & INSTANCE_DEACTIVATED);
    EXPECT_EQ(ActivationChangeList.count, 0);
    // The same call in the right room succeeds, so it was the room, and not the id or the
    // instance's state, that held it back above.
    CallEntry(F_InstanceActivateObject, me, {Real(kept->id)});
    EXPECT_FALSE(kept->flags & INSTANCE_DEACTIVATED);
}

TEST_F(InstanceBuiltinsTest, CopyAndPositionCommands) {
    const int32_t sprite = BoxSprite(8, 8);
    CInstance* a = Create(0, 20, 20);
    a->SetSpriteIndex(sprite);
    Log().clear();
    const int32_t copyId = RefId(CallEntry(F_InstanceCopy, a, {Real(1)}));
    CInstance* copy = CInstance::Find(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copyId, a->id);
    EXPECT_EQ(copy->x, 20);
    EXPECT_EQ(copy->sprite_index, sprite);
    // The argument 1 asks for events, so the copy logs PreCreate and Create under its own id.
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(4, copyId), Entry(1, copyId)}));

    Log().clear();
    // The copy stands on the original, so one point hits both. The 0 keeps events off, and the log
    // stays empty.
    CallEntry(F_PositionChange, nullptr, {Real(22), Real(22), Real(2), Real(0)});
    EXPECT_EQ(a->object_index, 2);
    EXPECT_EQ(copy->object_index, 2);
    Run_ApplyPendingChanges();
    // The sprites are set again after the change of object, because the position test needs a box
    // to hit.
    a->SetSpriteIndex(sprite);
    copy->SetSpriteIndex(sprite);
    // A box 8 wide at 20 ends with pixel 27 (20 + 7), so 27 still hits and 28 is the first
    // position past it. Nothing is logged, since both instances now belong to "other".
    CallEntry(F_PositionDestroy, nullptr, {Real(27), Real(27)});
    EXPECT_TRUE(a->flags & INSTANCE_DEAD);
    EXPECT_TRUE(copy->flags & INSTANCE_DEAD);
    CallEntry(F_PositionDestroy, nullptr, {Real(28), Real(28)});
    EXPECT_TRUE(Log().empty());
}

// The compiled code's instance_destroy: the caller without arguments (Destroy, then Clean Up, once
// however often it is called), else the target, with or without its Destroy event.
TEST_F(InstanceBuiltinsTest, DestroyDirectTakesTheCallerOnceOrTheTargetItNames) {
    CInstance* caller = Create(0);
    CInstance* named = Create(1);
    CInstance* quiet = Create(0);
    Log().clear();
    instance_destroy_direct(caller, caller, 0, nullptr);
    EXPECT_TRUE(caller->flags & INSTANCE_DEAD);
    instance_destroy_direct(caller, caller, 0, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(2, caller->id), Entry(3, caller->id)}));

    Log().clear();
    std::vector<RValue> target = {Real(named->id)};
    // The caller, quiet, must survive a call that names another instance: its own Clean Up is
    // logged last, by the next call.
    instance_destroy_direct(quiet, quiet, 1, target.data());
    std::vector<RValue> withoutEvent = {Real(quiet->id), Real(0)};
    // The caller is dead by now, but a named target is still destroyed. The second argument, 0,
    // leaves quiet with Clean Up alone.
    instance_destroy_direct(named, named, 2, withoutEvent.data());
    EXPECT_TRUE(named->flags & INSTANCE_DEAD);
    EXPECT_TRUE(quiet->flags & INSTANCE_DEAD);
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(2, named->id), Entry(3, named->id), Entry(3, quiet->id)}));
}

TEST_F(InstanceBuiltinsTest, TheRegistrationCountsOfTheFamily) {
    // Registers the family only if it is not there yet, so that functions already in the registry
    // are not added again.
    if (Function_FindBuiltin("instance_position_list") < 0) Instance_InitFunctions();
    BuiltinFunction* record = nullptr;
    ASSERT_TRUE(Function_GetById(Function_FindBuiltin("instance_position_list"), &record, nullptr, nullptr));
    EXPECT_EQ(record->argumentCount, 4);
    ASSERT_TRUE(Function_GetById(Function_FindBuiltin("instance_destroy"), &record, nullptr, nullptr));
    // A count of -1 marks a varying number of arguments: the tests above call instance_destroy
    // with none and with two.
    EXPECT_EQ(record->argumentCount, -1);
}

} // namespace
