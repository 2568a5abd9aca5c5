#include "instance/builtins/event_builtins.h"
#include "instance/builtins/object_builtins.h"
#include "instance/instance_world.h"
#include "instance/instances/object_parent.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using world::Event;
using world::Object;

namespace {

class ObjectParentTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The collision-pair set is filled, so that a pair the new parent brings is seen.
        g_LoadedGame.usageBits |= 1ull << 57;
        // 0 grand (Step 1), 1 first (Draw 2, child of 0), 2 second (Step 3, user event 0 code 4, collision
        // with 0 code 6), 3 kid (own Alarm 0 code 5, child of 1), 4 grandkid (child of 3).
        ASSERT_TRUE(LoadObjects({Object("grand", -1, {Event(3, 0, 1)}), Object("first", 0, {Event(8, 0, 2)}),
                                 Object("second", -1, {Event(3, 0, 3), Event(7, 10, 4), Event(4, 0, 6)}),
                                 Object("kid", 1, {Event(2, 0, 5)}), Object("grandkid", 3)}));
        Object_InitFunctions();
        Event_InitFunctions();
        m_kid = Create(3);
        Create(4);
    }

    void TearDown() override {
        Function_FreeTable();
        InstanceWorld::TearDown();
    }

    // What scripts and the frame see of the kid's parent, once the frame has applied its pending changes:
    // its parent and ancestors (and the grandkid's), the code of the events the kid performs, the
    // instances each object's all-instance list and children map hold, the object lists of those events
    // and the collision pairs.
    std::string State() {
        Run_ApplyPendingChanges();
        std::string state = "parent " + Number("object_get_parent", {3});
        for (const auto& [object, ancestor] : {std::pair{3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 2}})
            state += " " + Number("object_is_ancestor", {object, ancestor});
        Log().clear();
        for (const auto& [type, subtype] : {std::pair{3, 0}, {8, 0}, {7, 10}, {2, 0}})
            CallEntry(BuiltinByName("event_perform"), m_kid, Reals({double(type), double(subtype)}));
        for (const std::string& ran : Log())
            state += " ran " + ran.substr(0, ran.find(':'));
        Log().clear();
        for (int32_t index = 0; index < 5; ++index) {
            const CObject* object = Object_Get(index);
            state += " | " + std::to_string(object->allInstances.count) + "/" +
                     std::to_string(object->children.Count());
        }
        for (const auto& [type, subtype] : {std::pair{3, 0}, {8, 0}, {7, 10}}) {
            state += " |";
            const ObjectEventList& list = ObjectLists_Get(type, subtype);
            for (int32_t i = 0; i < list.count; ++i)
                state += " " + std::to_string(list.items[i]);
        }
        std::vector<std::pair<int32_t, int32_t>> pairs;
        CollisionPairs_ForEach([&](int32_t a, int32_t b) { pairs.emplace_back(a, b); });
        std::sort(pairs.begin(), pairs.end());
        state += " | pairs";
        for (const auto& [a, b] : pairs)
            state += " " + std::to_string(a) + "-" + std::to_string(b);
        return state;
    }

    // A built-in's answer as an integer text.
    static std::string Number(const char* name, std::initializer_list<int32_t> arguments) {
        std::vector<double> numbers(arguments.begin(), arguments.end());
        return std::to_string(static_cast<int32_t>(CallBuiltinNumber(name, Reals(numbers))));
    }

    // Back under the first parent, as the test starts.
    static void Restore() {
        Object_SetParent(3, 1);
        Run_ApplyPendingChanges();
    }

    CInstance* m_kid = nullptr;
};

TEST_F(ObjectParentTest, ANewParentBringsItsEventsAndTakesTheInstances) {
    const std::string before = State();
    EXPECT_EQ(before,
              "parent 1 1 1 0 1 0 ran 1 ran 2 ran 5 | 2/1 | 2/1 | 0/0 | 2/1 | 1/0 | 0 1 2 3 4 | 1 3 4 | 2 | "
              "pairs 0-2 1-2 2-3 2-4");
    CallBuiltin("object_set_parent", Reals({3, 2}));
    EXPECT_EQ(State(),
              "parent 2 0 0 1 0 1 ran 3 ran 4 ran 5 | 0/1 | 0/0 | 2/1 | 2/1 | 1/0 | 0 1 2 3 4 | 1 4 | 2 3 | "
              "pairs 0-2 0-3 1-2 1-3 2-3 2-4 3-3 3-4");
    Restore();
    EXPECT_EQ(State(), before);
}

// A parent that is no object or that would close a cycle is refused with the object as it was, its
// inherited events kept, whether the error raises or is muted.
TEST_F(ObjectParentTest, ARefusedParentKeepsTheObjectAsItWas) {
    const std::string before = State();
    for (const bool muted : {false, true})
        for (const double parent : {42, 4}) {
            SCOPED_TRACE(std::to_string(static_cast<int32_t>(parent)) + (muted ? " muted" : " raising"));
            g_CodeErrorsMuted = muted;
            g_CodeErrorSeen = false;
            bool raised = false;
            try {
                CallBuiltin("object_set_parent", Reals({3, parent}));
            } catch (const QXKVLException&) {
                raised = true;
            }
            EXPECT_EQ(raised, !muted);
            EXPECT_EQ(g_CodeErrorSeen, muted);
            g_CodeErrorsMuted = false;
            EXPECT_EQ(State(), before);
        }
}

// The heap refused at each request of a call, the refusal answered with null or raised: the kid, its
// grandkid, the objects' lists and the collision pairs are as before the call or as after it, a refused
// call reports its failure, and no block is kept.
TEST_F(ObjectParentTest, ParentChangesAndListRebuildsRefusedMemoryAreWholeOrNotMade) {
    const std::string before = State();
    struct Case {
        const char* builtin;
        std::vector<double> arguments;
    };
    // object_event_clear of an event the kid declares rebuilds the lists, which stay the same.
    for (const Case& c : {Case{"object_set_parent", {3, 2}}, Case{"object_event_clear", {3, 2, 0}}}) {
        SCOPED_TRACE(c.builtin);
        CallBuiltin(c.builtin, Reals(c.arguments));
        const std::string after = State();
        Restore();
        ASSERT_EQ(State(), before);
        const BuiltinFunctionPtr function = BuiltinByName(c.builtin);
        std::vector<RValue> args = Reals(c.arguments);
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            const int64_t runs = heapcountdown::EachRefusal(
                [&] {
                    testvalues::Held result;
                    function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
                },
                [&](const heapcountdown::Run& run) {
                    const std::string state = State();
                    EXPECT_TRUE(state == before || state == after)
                        << "at request " << run.allowed << ": " << state;
                    if (run.refused) {
                        EXPECT_NE(run.ending, heapcountdown::Ending::Completed)
                            << "refused at request " << run.allowed << ", yet it reports success";
                    }
                    Restore();
                },
                answer);
            EXPECT_GT(runs, 1);
        }
    }
}

} // namespace
