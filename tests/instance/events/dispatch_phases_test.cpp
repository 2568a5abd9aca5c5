/*
 * Drives the alarm, keyboard and mouse phases by hand and checks which events they run, how often
 * and in what order. A test loads an object whose events each carry a small code, writes the input
 * state directly into g_IOState, calls a phase and reads the codes back from the log. Nothing here
 * advances the input by itself, so every step has to set the pressed, held and released states it
 * wants before dispatching. The mouse phase also compares with the phase before it, which makes
 * the order of calls matter for enter and leave.
 */
#include "input/input_state.h"
#include "instance/events/event_input.h"
#include "instance/events/event_phases.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_commands.h"
#include "runtime/state/loaded_game.h"

#include <set>

using world::Entry;
using world::Event;
using world::Object;

namespace {

// The window the mouse phase asks about.
bool g_windowVisible = true;

// The input state the phases read, written as the input step leaves it: keys, buttons 1..3 and the
// wheel of the mouse, and its position (the room's without a window mapping).
void SetKeys(const std::set<int32_t>& held, const std::set<int32_t>& pressed,
             const std::set<int32_t>& released) {
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        // Every key is written, not just those in the sets, so nothing held in an earlier step
        // carries over.
        g_IOState.keys.held[key] = held.count(key);
        g_IOState.keys.pressed[key] = pressed.count(key);
        g_IOState.keys.released[key] = released.count(key);
    }
}
void SetButton(int32_t button, bool pressed, bool down, bool released) {
    // Buttons count from 1 and the arrays from 0, so button 1 is kept at index 0.
    g_IOState.buttons[0].pressed[button - 1] = pressed;
    g_IOState.buttons[0].held[button - 1] = down;
    g_IOState.buttons[0].released[button - 1] = released;
}
void SetMouse(int32_t x, int32_t y) {
    g_IOState.deviceX[0] = x;
    g_IOState.deviceY[0] = y;
}

class DispatchPhasesTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The variable outlives a test, and one test hides the window, so it is made visible again
        // here. The lambda reads it at each call, which lets a test change it later.
        g_windowVisible = true;
        Event_SetWindowVisibleTest([] { return g_windowVisible; });
    }

    // How many log entries name code.
    static int32_t Count(int code) {
        int32_t count = 0;
        // The colon belongs to the prefix: without it, counting code 1 would also take in entries
        // of a code such as 12.
        const std::string prefix = std::to_string(code) + ":";
        for (const std::string& entry : Log())
            if (entry.compare(0, prefix.size(), prefix) == 0) ++count;
        return count;
    }
};

TEST_F(DispatchPhasesTest, AnAlarmSetToNFiresAtTheNthAlarmPhaseAndZeroNeverFires) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(0, 0, 1), Event(2, 0, 2), Event(2, 11, 3)})}));
    std::vector<int32_t> alarms = {3, 0};
    // The create event runs once per instance and takes the next value from the list, so the first
    // instance gets 3 and the second 0. Exactly two may be created, as the list is then empty.
    Hook(1) = [&](CInstance* self, CInstance*) {
        self->alarm[0] = alarms.front();
        alarms.erase(alarms.begin());
    };
    CInstance* three = Command_CreateInstance(0, 0, 0, 0);
    CInstance* zero = Command_CreateInstance(0, 0, 0, 0);
    std::vector<int> firedAt;
    int phase = 0;
    Hook(2) = [&](CInstance* self, CInstance*) {
        EXPECT_EQ(self, three);
        firedAt.push_back(phase);
    };
    // The hook records this same variable, so firedAt holds phase numbers. An alarm of 3 passes
    // phases 1 and 2 and fires in phase 3; the two further phases would reveal a second firing.
    for (phase = 1; phase <= 5; ++phase)
        Event_DispatchAlarms();
    EXPECT_EQ(firedAt, (std::vector<int>{3}));
    // The alarm of 0 also ends at -1, the value of an alarm that is not running, but without its
    // event having run.
    EXPECT_EQ(zero->alarm[0], -1);
    EXPECT_EQ(three->alarm[0], -1);
}

TEST_F(DispatchPhasesTest, KeyboardPhaseFollowsTheKeyStatesWithAnyKeyAndNoKey) {
    ASSERT_TRUE(LoadObjects({Object("a", -1,
                                    {Event(5, 65, 1), Event(9, 65, 2), Event(10, 65, 3), Event(5, 0, 4),
                                     Event(5, 1, 5), Event(9, 1, 6), Event(10, 1, 7), Event(9, 200, 8)})}));
    Create(0);
    struct Keys {
        std::set<int32_t> held, pressed, released;
        std::vector<int> codes;
    };
    // The last column lists the expected codes in the order they run. For A pressed this is its
    // held event (1), its pressed event (2), then held and pressed for any key (5 and 6). The
    // release step gives both a released event and the no-key event, since nothing is held any
    // more.
    const std::vector<Keys> steps = {
        {{}, {}, {}, {4}},                        // nothing: no key
        {{65, 200}, {65, 200}, {}, {1, 2, 5, 6}}, // A pressed (and 200, which has no list)
        {{65}, {}, {}, {1, 5}},                   // A held
        {{}, {}, {65}, {3, 4, 7}},                // A released: no key held
    };
    for (size_t s = 0; s < steps.size(); ++s) {
        SetKeys(steps[s].held, steps[s].pressed, steps[s].released);
        Log().clear();
        Event_DispatchKeyboard();
        std::vector<int> codes;
        for (const std::string& entry : Log())
            codes.push_back(std::stoi(entry));
        EXPECT_EQ(codes, steps[s].codes) << "step " << s;
    }
}

TEST_F(DispatchPhasesTest, AButtonHeldThreeStepsGivesPressedOnceHeldThreeTimesAndReleasedOnce) {
    const int32_t sprite = BoxSprite(10, 10);
    ObjectInfo object =
        Object("a", -1,
               {Event(6, 4, 1), Event(6, 0, 2), Event(6, 7, 3), Event(6, 53, 4), Event(6, 50, 5),
                Event(6, 56, 6), Event(6, 3, 7), Event(6, 12, 8), Event(6, 13, 9)});
    object.sprite = static_cast<uint32_t>(sprite);
    ASSERT_TRUE(LoadObjects({object}));
    // With a box of 10 by 10 and the mouse at (5, 5), the instance at the origin is under the
    // mouse and the one at (100, 100) is not.
    CInstance* under = Create(0, 0, 0);
    CInstance* away = Create(0, 100, 100);
    SetMouse(5, 5);
    const auto step = [&](bool pressed, bool down, bool released) {
        SetButton(1, pressed, down, released);
        Event_DispatchMouse();
    };
    step(false, false, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(7, under->id)})); // no button, under the mouse only
    Log().clear();
    // One press lasting three steps, then the release. Events bound to the instance under the
    // mouse count once per step, global ones once per instance: global held gives 3 steps times 2
    // instances, which is 6.
    step(true, true, false);
    step(false, true, false);
    step(false, true, false);
    step(false, false, true);
    EXPECT_EQ(Count(1), 1); // left pressed on the instance under the mouse
    EXPECT_EQ(Count(2), 3); // left held on it, the pressing step included
    EXPECT_EQ(Count(3), 1); // left released on it
    EXPECT_EQ(Count(4), 2); // global left pressed (53): both instances, once
    EXPECT_EQ(Count(5), 6); // global left held
    EXPECT_EQ(Count(6), 2); // global left released
    EXPECT_EQ(Count(8), 2);
    EXPECT_EQ(Count(9), 2);
    EXPECT_EQ(Count(7), 1); // no button, after the release
    (void)away;
}

TEST_F(DispatchPhasesTest, TheHeldBlockRunsBeforeThePressedOnesOnlyInTheOlderLayout) {
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(6, 53, 1), Event(6, 50, 2)})}));
    Create(0);
    // Pressed and held are both set, so both events are due in one phase and the log shows which
    // block ran first.
    SetButton(1, true, true, false);
    for (bool newer : {false, true}) {
        g_LoadedGame.newerLayout = newer;
        Log().clear();
        Event_DispatchMouse();
        ASSERT_EQ(Log().size(), 2u);
        EXPECT_EQ(std::stoi(Log()[0]), newer ? 1 : 2);
    }
}

TEST_F(DispatchPhasesTest, EnterAndLeaveFireOnChangesOnlyAndNothingRunsWhileTheWindowIsHidden) {
    const int32_t sprite = BoxSprite(10, 10);
    ObjectInfo object = Object("a", -1, {Event(6, 10, 1), Event(6, 11, 2), Event(6, 60, 3), Event(6, 61, 4)});
    object.sprite = static_cast<uint32_t>(sprite);
    ASSERT_TRUE(LoadObjects({object}));
    CInstance* a = Create(0, 0, 0);
    const std::string enter = Entry(1, a->id), leave = Entry(2, a->id);
    // Each call is one mouse phase at the given x, and its log is returned alone. Whether the
    // mouse was inside before comes from the previous call, so these calls can't be reordered.
    const auto at = [&](int32_t x) {
        SetMouse(x, 5);
        Log().clear();
        Event_DispatchMouse();
        return Log();
    };
    EXPECT_TRUE(at(50).empty());
    EXPECT_EQ(at(5), (std::vector<std::string>{enter}));
    // Moving from 5 to 6 stays inside the box, so there is no second enter.
    EXPECT_TRUE(at(6).empty());
    EXPECT_EQ(at(50), (std::vector<std::string>{leave}));
    g_IOState.wheelUp[0] = g_IOState.wheelDown[0] = 1;
    EXPECT_EQ(at(50), (std::vector<std::string>{Entry(3, a->id), Entry(4, a->id)}));
    g_windowVisible = false;
    // Going from 50 to 5 gave an enter event above; with the window hidden the same move gives
    // nothing.
    EXPECT_TRUE(at(5).empty());
}

} // namespace
