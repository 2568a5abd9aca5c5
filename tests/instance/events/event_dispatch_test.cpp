/*
 * Checks how a single event is performed: the current event state during and after it, the nesting
 * limit, errors that leave it, and the conditions under which it is refused. Hooks stand in for
 * event code and may call builtins through Call, which lets an event perform another one. Whether
 * an event ran is read from the log, where each entry is the event's code and the instance id.
 * Errors are thrown as QXKVLException unless g_CodeErrorsMuted is set, in which case the tests
 * look at g_CodeErrorSeen.
 */
#include "instance/builtins/event_builtins.h"
#include "instance/events/event_phases.h"
#include "instance/instance_world.h"
#include "instance/instances/run_pending.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/qx_object.h"
#include "support/builtin_by_name.h"

using world::Event;
using world::Object;

namespace {

class EventDispatchTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // Call looks the event builtins up by name, so they have to be registered before a test
        // body runs. TearDown frees the function table again, ahead of the base class.
        Event_InitFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        InstanceWorld::TearDown();
    }

    static void Call(const char* name, QXObjectBase* self, std::vector<double> numbers,
                     RValue* result = nullptr) {
        const BuiltinFunctionPtr function = BuiltinByName(name);
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(function, nullptr);
        std::vector<RValue> args(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) {
            args[i].kind = RVK_NUMBER;
            args[i].val = numbers[i];
        }
        RValue scratch{};
        scratch.kind = RVK_UNDEFINED;
        // The same object is passed as self and as other, and a caller that wants no result gets a
        // scratch value to write into.
        function(result ? result : &scratch, self, self, static_cast<int32_t>(args.size()), args.data());
    }
};

TEST_F(EventDispatchTest, PerformRunsTheEventWithTheTripleSetAndRestored) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(7, 13, 5), Event(3, 0, 6)})}));
    CInstance* a = Create(0);
    EventDispatchState seen{};
    Hook(5) = [&](CInstance*, CInstance*) { seen = g_CurrentEvent; };
    // User event 3 is subtype 13 of type 7, that is 10 + 3. It runs inside the outer event, so its
    // hook sees its own triple, and the log lists 6 before 5.
    Hook(6) = [&](CInstance* self, CInstance*) { Call("event_user", self, {3}); };
    PerformEvent(a, a, 0, 3, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"6:" + std::to_string(a->id), "5:" + std::to_string(a->id)}));
    EXPECT_EQ(seen.object, 0);
    EXPECT_EQ(seen.type, 7);
    EXPECT_EQ(seen.subtype, 13);
    // The outer perform has put back what was there before it, where -1 means that no event is
    // running.
    EXPECT_EQ(g_CurrentEvent.type, -1);
    EXPECT_EQ(Event_NestingDepth(), 0);

    Log().clear();
    PerformEvent(a, a, 0, 3, 1); // no such event
    PerformEvent(a, a, 7, 3, 0); // no such object
    EXPECT_TRUE(Log().empty());
}

TEST_F(EventDispatchTest, ThirtyTwoNestedPerformsRunAndTheThirtyThirdIsRefused) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(7, 10, 1)})}));
    CInstance* a = Create(0);
    int depthReached = 0;
    bool refusedAt33 = false;
    Hook(1) = [&](CInstance* self, CInstance*) {
        depthReached = std::max(depthReached, Event_NestingDepth());
        // Each level clears the flag on the way down and then performs the same event again, until
        // level 32 is refused. The flag stays set while the levels return, so the depth check is
        // what pins the refusal to the innermost one.
        g_CodeErrorSeen = false;
        Call("event_perform", self, {7, 10});
        if (g_CodeErrorSeen && Event_NestingDepth() == 32) refusedAt33 = true;
    };
    // Muting makes the refusal set a flag instead of throwing, so the 32 levels can return
    // normally.
    g_CodeErrorsMuted = true;
    PerformEvent(a, a, 0, 7, 10);
    EXPECT_EQ(Log().size(), 32u);
    EXPECT_EQ(depthReached, 32);
    EXPECT_TRUE(refusedAt33);
    EXPECT_EQ(Event_NestingDepth(), 0);
}

TEST_F(EventDispatchTest, AScriptErrorLeavingAnEventRestoresTheDispatchState) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(3, 0, 1), Event(3, 1, 2)})}));
    CInstance* a = Create(0);
    Hook(1) = [](CInstance*, CInstance*) { Code_RaiseError("boom"); };
    // Forty rounds exceed the limit of 32. If every throw left one level behind, the nesting would
    // be full by now and the other event below could not run.
    for (int i = 0; i < 40; ++i)
        EXPECT_THROW(PerformEvent(a, a, 0, 3, 0), QXKVLException);
    EXPECT_EQ(Event_NestingDepth(), 0);
    EXPECT_EQ(g_CurrentEvent.object, -1);
    PerformEvent(a, a, 0, 3, 1);
    EXPECT_EQ(Log().back(), "2:" + std::to_string(a->id));
}

TEST_F(EventDispatchTest, NonInstanceSelfIsAnError) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(3, 0, 1)})}));
    QXObjectBase* structSelf = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    EXPECT_THROW(PerformEvent(structSelf, nullptr, 0, 3, 0), QXKVLException);
    // The same call is made in both error modes. With errors muted it returns, and the empty log
    // shows that the event was still not run.
    g_CodeErrorsMuted = true;
    PerformEvent(structSelf, nullptr, 0, 3, 0);
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_TRUE(Log().empty());
    delete structSelf;
}

TEST_F(EventDispatchTest, PendingRoomChangeLetsOnlyPersistentLifecycleEventsRun) {
    std::vector<ObjectEventInfo> events;
    // The code of each event equals its type, and all of them use subtype 0.
    for (int32_t type : {0, 1, 2, 3, 7, 8, 12, 14})
        events.push_back(Event(type, 0, type));
    ASSERT_TRUE(LoadObjects({Object("a", -1, events)}));
    CInstance* a = Create(0);
    const auto ran = [&](int32_t type) {
        Log().clear();
        PerformEvent(a, a, 0, type, 0);
        return !Log().empty();
    };
    // A value such as 3 marks a room change as pending; -1, set at the end, means none.
    Run_PendingRoomAction = 3;
    for (int32_t type : {0, 1, 2, 3, 7, 8, 14})
        EXPECT_FALSE(ran(type)) << type;
    EXPECT_TRUE(ran(12));
    // Type 12 gets through a pending room change, but not once a code error has been seen.
    g_CodeErrorSeen = true;
    EXPECT_FALSE(ran(12));
    g_CodeErrorSeen = false;

    struct Case {
        bool persistentInstance, persistentRoom;
    };
    // One persistent flag is enough, on the instance or on the room, to let types 0, 1, 2, 7 and
    // 14 run. Types 3 and 8 stay blocked in both cases.
    for (Case c : {Case{true, false}, Case{false, true}}) {
        a->SetPersistent(c.persistentInstance);
        m_room->persistent = c.persistentRoom;
        for (int32_t type : {0, 1, 2, 7, 14})
            EXPECT_TRUE(ran(type)) << type;
        EXPECT_FALSE(ran(3));
        EXPECT_FALSE(ran(8));
    }

    Run_PendingRoomAction = -1;
    // No room change is pending now, so the missing room alone is what stops the event.
    Room_Current = nullptr;
    EXPECT_FALSE(ran(3));
}

TEST_F(EventDispatchTest, EventUserAndAlarmBuiltins) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(7, 13, 1)})}));
    CInstance* a = Create(0);
    Call("event_user", a, {3});
    EXPECT_EQ(Log().size(), 1u);

    // The fraction is dropped, so 7.9 reads back as 7. Index 12 is no alarm: setting it raises no
    // error, and reading it gives -1 and not 5, just like alarm 0, which was not set.
    Call("alarm_set", a, {4, 7.9});
    Call("alarm_set", a, {12, 5});
    RValue value{};
    Call("alarm_get", a, {4}, &value);
    EXPECT_EQ(value.val, 7);
    Call("alarm_get", a, {12}, &value);
    EXPECT_EQ(value.val, -1);
    Call("alarm_get", a, {0}, &value);
    EXPECT_EQ(value.val, -1);
}

TEST_F(EventDispatchTest, KeyEventsAboveKey128AreNeverListed) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(9, 200, 1), Event(9, 65, 2)})}));
    EXPECT_EQ(ObjectLists_Get(9, 200).count, 0);
    EXPECT_EQ(ObjectLists_Get(9, 65).count, 1);
    Create(0);
    // The instance does have an event for key 200, but with no list entry for it the pass runs
    // nothing.
    Event_DispatchPass(9, 200);
    EXPECT_TRUE(Log().empty());
}

} // namespace
