// The legacy joystick events over a fake pad back end.
#include "fake_pads.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/joystick_events.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Tests set the axes and buttons of fake joysticks, run Joystick_Update and compare the event
// subtypes it raises. The link's callbacks are lambdas without captures, so the raised list and
// the set of subtypes with objects are globals that SetUp refills. Joystick_Update appends to the
// list, so a test clears it before looking at a further update.
std::vector<int32_t> g_raised;
std::set<int32_t> g_subtypesWithObjects;

class JoystickEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        g_raised.clear();
        // The set decides whether joysticks are read at all, not which events are raised: subtypes
        // 18, 31 and 33 are expected below though they are not in it.
        g_subtypesWithObjects = {16, 17, 36, 38};
        PlatformPads_Set(&pads);
        Joystick_Reset();
        JoystickEventLink link;
        link.objectCount = [](int32_t subtype) { return g_subtypesWithObjects.count(subtype) ? 1 : 0; };
        link.raise = [](int32_t subtype) { g_raised.push_back(subtype); };
        Joystick_SetEventLink(link);
    }
    void TearDown() override {
        Joystick_Reset();
        Joystick_SetEventLink({});
        Gamepad_SetNoDirectInput(false);
        // The back end points at the fixture's own pads member, so it is detached before that
        // member is destroyed.
        PlatformPads_Set(nullptr);
    }
    FakePads pads;
};

TEST_F(JoystickEvents, PositionsAndButtonsRaiseTheirEventsEveryStep) {
    // Both limits are exclusive: 19999 raises 16, while 44000 and 20000 on the second joystick
    // raise nothing and 44001 later raises 17. Buttons 0b101 are the first and third, giving 36
    // and 38.
    pads.joysticks[0] = {true, 19999, 30000, 0};
    pads.joysticks[1] = {true, 44000, 20000, 0b101};
    for (int step = 0; step < 2; ++step) {
        g_raised.clear();
        Joystick_Update();
        EXPECT_EQ(g_raised, (std::vector<int32_t>{16, 36, 38})) << step;
    }
    pads.joysticks[0].x = 44001;
    pads.joysticks[0].y = 19999;
    g_raised.clear();
    Joystick_Update();
    EXPECT_EQ(g_raised, (std::vector<int32_t>{17, 18, 36, 38}));
}

TEST_F(JoystickEvents, AJoystickPluggedInLaterIsReadAfterADeviceChange) {
    pads.joysticks[1] = {true, 0, 0, 0};
    Joystick_Update();
    EXPECT_EQ(g_raised, (std::vector<int32_t>{31, 33}));
    pads.joysticks[0] = {true, 0, 0, 1};
    g_raised.clear();
    // The new joystick is not noticed by an update alone; Joystick_CheckConnected has to look
    // again first.
    Joystick_Update();
    EXPECT_EQ(g_raised, (std::vector<int32_t>{31, 33}));
    Joystick_CheckConnected();
    g_raised.clear();
    Joystick_Update();
    EXPECT_EQ(g_raised, (std::vector<int32_t>{16, 18, 21, 31, 33}));
}

TEST_F(JoystickEvents, WithoutJoystickEventsOrDirectInputNothingIsAsked) {
    pads.joysticks[0] = {true, 0, 0, 1};
    g_subtypesWithObjects.clear();
    Joystick_Update();
    Joystick_CheckConnected();
    EXPECT_EQ(pads.joystickCalls, 0);

    // Objects exist again after this reset, so the DirectInput switch is all that keeps the back
    // end from being asked.
    Joystick_Reset();
    g_subtypesWithObjects = {16};
    Gamepad_SetNoDirectInput(true);
    Joystick_Update();
    EXPECT_TRUE(g_raised.empty());
    EXPECT_EQ(pads.joystickCalls, 0);
}

} // namespace
