// Gamepads over a fake pad back end: the record's readings, the XInput-shaped pads of slots 0..3, the
// DirectInput-shaped devices of slots 4..11 and the gamepad built-ins.
#include "fake_pads.h"
#include "input/builtins/gamepad_builtins.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_dinput.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/fake_pad_events.h"
#include "support/save_area_world.h"
#include "support/scoped_variable.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include "base/memory/memory_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace testvalues;

namespace {

// Mapping files live in a temporary save area.
class Gamepads : public ::testing::Test, public SaveArea {
  protected:
    // The back end is set to the fake before any gamepad call, so nothing below it asks the real
    // platform. The built-ins go into a process-wide registry, so they are registered only when a
    // lookup fails; later tests find them already there.
    void SetUp() override {
        SetUpSaveArea();
        PlatformPads_Set(&pads);
        if (Function_FindBuiltin("gamepad_is_supported") < 0) Gamepad_InitFunctions();
        Gamepad_LoadXInput();
        Gamepad_FreeMappings();
    }
    // The pads are released while the fake back end is still installed, and the pointer to it is
    // cleared last because the fake is a member of this fixture. The DirectInput switch and the
    // usage bits are globals that single tests change, so both return to their defaults here or
    // the next test would inherit them.
    void TearDown() override {
        Gamepad_ReleaseAll();
        Gamepad_SetNoDirectInput(false);
        Gamepad_FreeMappings();
        PlatformPads_Set(nullptr);
        g_LoadedGame.usageBits = ~uint64_t{0};
        TearDownSaveArea();
    }
    // Tests fill the fake back end and set any switches first, because the slots are made and the
    // devices listed here. An XInput pad is discovered during this call, while a DirectInput
    // device is only reported at the first Gamepad_UpdateAll.
    void Start() {
        Gamepad_CreateSlots();
        Gamepad_InitDirectInput();
    }
    static double Number(const char* name, std::vector<double> args) {
        return CallBuiltinNumber(name, Reals(args));
    }
    // The held result stays alive until its text has been taken out as a std::string.
    static std::string Text(const char* name, std::vector<double> args) {
        Held result = CallBuiltin(name, Reals(args));
        return TextOf(*result.get());
    }

    // The back end is given the address of this member, so it has to stay in place until TearDown
    // has cleared that pointer.
    FakePads pads;
    FakePadEvents padEvents_;
};

// A pad whose new counts meet one refused request at a time keeps each count with both readings of that
// length, as before or as after (a count above its readings is read past their end), and the step's
// copy of the readings then asks no memory.
TEST(GamepadResize, ARefusedResizeKeepsEachCountWithItsReadings) {
    CGamepad pad(2, 3);
    pad.ResizeWithHats(2, 3, 1);
    // The three kinds are checked one by one, so a refusal between them may leave a mixture, such
    // as 10 buttons with 3 axes. What may not differ is a count and the lengths of its own
    // previous and current readings.
    const bool ran = heapcountdown::EachSingleRefusal([&] { pad.ResizeWithHats(10, 11, 4); }, [&](bool) {
        const int32_t buttons = pad.buttonCount, axes = pad.axisCount, hats = pad.hatCount;
        EXPECT_TRUE(buttons == 2 || buttons == 10) << buttons;
        EXPECT_TRUE(axes == 3 || axes == 11) << axes;
        EXPECT_TRUE(hats == 1 || hats == 4) << hats;
        for (const size_t length : {pad.previousButtons.size(), pad.currentButtons.size()})
            EXPECT_EQ(length, size_t(buttons));
        for (const size_t length : {pad.previousAxes.size(), pad.currentAxes.size()})
            EXPECT_EQ(length, size_t(axes));
        for (const size_t length : {pad.previousHats.size(), pad.currentHats.size()})
            EXPECT_EQ(length, size_t(hats));
        // The inputs are sized by the counts just read back, so the update has exactly as many
        // values as the pad will copy, whichever sizes the refusal left.
        const std::vector<float> pressed(size_t(buttons), 1.0f), tilted(size_t(axes), 0.5f);
        const std::vector<int32_t> turned(size_t(hats), 1);
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        pad.UpdateWithHats(pressed.data(), tilted.data(), turned.data());
        EXPECT_EQ(MemoryManager_ThreadAllocationCount(), before);
        // Going back to the small sizes makes the next refusal start from the same state;
        // otherwise a resize that had succeeded would leave nothing to grow.
        pad.ResizeWithHats(2, 3, 1);
    });
    EXPECT_TRUE(ran);
}

// A pad's mapping replaced (gamepad_test_mapping) or looked up for a new GUID with one request refused
// at a time: the pad keeps its mapping and GUID, or has the new ones; it is never left without either.
TEST(GamepadMappingRefused, ThePadKeepsItsMappingOrTakesTheNewOne) {
    const char* kFirst = "030000004c050000c405000000000000,First Pad,a:b1,b:b2,platform:Linux,";
    const char* kSecond = "03000000790000001100000000000000,Second Pad,a:b0,x:b3,leftx:a0,platform:Linux,";
    // A pad without a mapping reads as "none", which keeps a lost mapping distinct from the text
    // of either row.
    const auto textOf = [](const CGamepad& pad) { return pad.mapping != nullptr ? pad.GetMappingText() : std::string("none"); };
    // The expected text comes from a second pad given the same row, so the comparison does not
    // depend on how the pad writes its mapping out again.
    CGamepad second(2, 3);
    second.SetTestMapping(kSecond);
    const std::string secondText = textOf(second);
    CGamepad pad(2, 3);
    pad.SetTestMapping(kFirst);
    const std::string firstText = textOf(pad);
    ASSERT_NE(firstText, "none");
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { pad.SetTestMapping(kSecond); }, [&](bool) {
        const std::string now = textOf(pad);
        EXPECT_TRUE(now == firstText || now == secondText) << now;
        pad.SetTestMapping(kFirst);
    }));
    // The eight bytes not given are zero. The mapping list has no row for this GUID, so a
    // completed change leaves the pad with the new GUID and no mapping.
    const uint8_t unlisted[16] = {0x05, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
    const std::string firstGuid = pad.GetGUID() != nullptr ? pad.GetGUID() : "";
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { pad.SetGUID(unlisted); }, [&](bool) {
        const std::string guid = pad.GetGUID() != nullptr ? pad.GetGUID() : "";
        // The GUID decides which mapping is right: the old GUID must still have the first row's
        // text, and the new one must have none. A new GUID beside the old mapping, or the old GUID
        // without its mapping, fails here.
        const std::string expected = guid == firstGuid ? firstText : std::string("none");
        EXPECT_EQ(textOf(pad), expected) << "GUID " << guid;
        pad.SetTestMapping(kFirst);
        // The GUID is put back by hand after the mapping, so each refusal starts again from the
        // same pair.
        pad.guid = firstGuid;
    }));
}

TEST_F(Gamepads, TheDeadZoneScalesTheRestOfTheAxis) {
    CGamepad pad(16, 4);
    pad.connected = true;
    // Past the dead zone the reading is (|value| - zone) / (1 - zone) with its sign kept: 0.625
    // with a zone of 0.25 gives 0.375 / 0.75 = 0.5, and a value equal to the zone still reads 0.
    // With a zone of 1 that division would be 0 / 0, yet a full tilt must read 1 or -1 and 0.99
    // must read 0.
    const struct {
        float deadzone, value, want;
    } cases[] = {{0.25f, 0.2f, 0},   {0.25f, 0.25f, 0}, {0.25f, 0.625f, 0.5f}, {0.25f, -1, -1},
                 {1, 1, 1},          {1, -1, -1},       {1, 0.99f, 0},         {0, -0.3f, -0.3f}};
    for (const auto& c : cases) {
        pad.axisDeadzone = c.deadzone;
        const float axes[4] = {c.value, 0, 0, 0};
        pad.Update(nullptr, axes);
        EXPECT_FLOAT_EQ(pad.GetAxisValue(0), c.want) << c.deadzone << " " << c.value;
        // The 0x8000 bit on an axis index asks for the negated reading of the same axis.
        EXPECT_FLOAT_EQ(pad.GetAxisValue(0x8000), c.want == 0 ? 0 : -c.want) << "inverted";
    }
    pad.Update(nullptr, nullptr);
    // As a bit pattern -1 has the inversion and other flag bits set, and 4 is one past the last
    // axis; both must read 0 and touch no array.
    EXPECT_EQ(pad.GetAxisValue(-1), 0);
    EXPECT_EQ(pad.GetAxisValue(4), 0);
}

TEST_F(Gamepads, PressedAndReleasedLastOneStepAroundTheThreshold) {
    CGamepad pad(16, 4);
    pad.connected = true;
    // The rows build on each other, since pressed and released compare a step with the one before
    // it. Going from 0.4 to 0.5 is a press because the threshold of 0.5 itself counts as down, 0.9
    // is merely still down, 0.49 is the release, and 0.1 reports nothing more.
    const struct {
        float button, axis;
        bool down, pressed, released, halfDown;
    } steps[] = {
        {0.4f, 0, false, false, false, false},   {0.5f, -0.5f, true, true, false, true},
        {0.9f, -0.7f, true, false, false, true}, {0.49f, -0.3f, false, false, true, false},
        {0.1f, 0, false, false, false, false},
    };
    // 0x1000 makes a button query read an axis, 0x2000 picks its negative half and the low bits
    // hold the axis index, here 2. At -0.5 this half is down while the positive half stays up.
    const int32_t negativeHalf = 0x1000 | 0x2000 | 2;
    int n = 0;
    for (const auto& s : steps) {
        float buttons[16] = {};
        buttons[3] = s.button;
        const float axes[4] = {0, 0, s.axis, 0};
        pad.Update(buttons, axes);
        EXPECT_EQ(pad.IsButtonDown(3), s.down) << n;
        EXPECT_EQ(pad.IsButtonPressed(3), s.pressed) << n;
        EXPECT_EQ(pad.IsButtonReleased(3), s.released) << n;
        EXPECT_EQ(pad.IsButtonDown(negativeHalf), s.halfDown) << n;
        EXPECT_FALSE(pad.IsButtonDown(0x1000 | 2)) << n; // the positive half
        ++n;
    }
    // Out of range reads false even with a threshold that a reading of 0 reaches.
    pad.buttonThreshold = 0;
    // These are one past the last button, a negative index, one past the last axis and a far axis
    // on its negative half. With the threshold at 0 a plain value of 0 would count as down, so the
    // range check has to come before the comparison.
    for (const int32_t code : {16, -1, 0x1000 | 4, 0x1000 | 0x2000 | 9}) {
        EXPECT_FALSE(pad.IsButtonDown(code)) << code;
        EXPECT_EQ(pad.GetButtonValue(code), 0) << code;
    }
    // Axis 3 exists and rests at 0, which reaches the threshold of 0, so this shows that the false
    // results above come from the range check.
    EXPECT_TRUE(pad.IsButtonDown(0x1000 | 3));
    // On an axis query 0x1000 crosses over the other way and reads button 3, which the last step
    // left at 0.1.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0x1000 | 3), 0.1f); // a button read as an axis
}

TEST_F(Gamepads, XInputPadsAreProbedReadAndLost) {
    PadXInputState state;
    state.buttons = 1u << 12; // A
    state.rightTrigger = 255;
    state.thumbLY = -32768; // the left stick pushed down
    pads.xinput[0] = state;
    pads.subtypes[0] = 2;
    Start();
    // The event arrives during Start, before any Gamepad_UpdateAll.
    EXPECT_EQ(FakePadEvents::Events(), (std::vector<std::pair<std::string, int>>{{"gamepad discovered", 0}}));
    EXPECT_EQ(Text("gamepad_get_description", {0}), "XInput WHEEL");
    EXPECT_EQ(Number("gamepad_get_device_count", {}), 12);

    Gamepad_UpdateAll();
    // The trigger byte is divided by 256, so a full pull reads 255 / 256 and never quite reaches
    // 1.
    EXPECT_DOUBLE_EQ(Number("gamepad_button_value", {0, 0x8008}), 255.0 / 256.0);
    EXPECT_EQ(Number("gamepad_button_check", {0, 0x8008}), 1);
    EXPECT_EQ(Number("gamepad_button_check_pressed", {0, 0x8001}), 1);
    // The stick's vertical axis is turned round on the way: -32768 / 32768 is -1, and pushed down
    // reads as 1.
    EXPECT_EQ(Number("gamepad_axis_value", {0, 0x8012}), 1);
    EXPECT_EQ(Number("gamepad_hat_value", {0, 0}), 0);
    EXPECT_EQ(Text("gamepad_get_guid", {0}), "none");
    // Strengths are limited to 1 and scaled to 65535 with the fraction dropped: 0.5 gives 32767
    // and 2 gives 65535. The motors are looked at after the next update.
    CallBuiltin("gamepad_set_vibration", Reals({0, 0.5, 2}));
    Gamepad_UpdateAll();
    EXPECT_EQ(pads.motors[0], (std::array<uint16_t, 2>{32767, 65535}));
    // A is still held, but the second update has made it down in the previous reading too, so the
    // press is over.
    EXPECT_EQ(Number("gamepad_button_check_pressed", {0, 0x8001}), 0);

    // In the background the pads are not read and keep their values.
    FakePadEvents::Focused() = false;
    pads.xinput[0]->buttons = 0;
    Gamepad_UpdateAll();
    EXPECT_EQ(Number("gamepad_button_check", {0, 0x8001}), 1);
    FakePadEvents::Focused() = true;

    // An empty entry stands for an unplugged pad, which the next update has to notice.
    pads.xinput[0].reset();
    Gamepad_UpdateAll();
    EXPECT_EQ(FakePadEvents::Events().back(), (std::pair<std::string, int>{"gamepad lost", 0}));
    EXPECT_EQ(FakePadEvents::Events().size(), 2u);
    EXPECT_EQ(Number("gamepad_is_connected", {0}), 0);
    EXPECT_EQ(Number("gamepad_button_count", {0}), 0);
    // The built-ins answer 0 for any disconnected pad, so the record is read directly to show that
    // its stored button was cleared as well.
    EXPECT_EQ(Gamepad_Slot(0)->currentButtons[12], 0);
    EXPECT_EQ(Text("gamepad_get_description", {0}), "");
    // Neither another update nor a separate poll may report the same loss twice.
    Gamepad_UpdateAll();
    Gamepad_PollXInput();
    EXPECT_EQ(FakePadEvents::Events().size(), 2u);
}

TEST_F(Gamepads, NothingIsReadWithoutTheGamepadUsageBit) {
    // Only the bit of value 4 is cleared and the others stay set. A pad is present in slot 1, so
    // the read count of 0 shows that the back end is not even asked.
    g_LoadedGame.usageBits &= ~uint64_t{4};
    pads.xinput[1] = PadXInputState{};
    Start();
    Gamepad_UpdateAll();
    Gamepad_PollXInput();
    EXPECT_EQ(pads.xinputReads, 0);
    EXPECT_TRUE(FakePadEvents::Events().empty());
}

TEST_F(Gamepads, TheBuiltinsCheckSlotsAndRanges) {
    Start();
    EXPECT_EQ(Text("gamepad_get_guid", {99}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_mapping", {-1}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_mapping", {0}), "no mapping");
    // With slots 0 to 11, slot 12 is the first one outside; these getters answer 0 and raise no
    // error.
    EXPECT_EQ(Number("gamepad_is_connected", {12}), 0);
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {12}), 0);

    // NaN compares false with both bounds, so a test for "below 0 or above 1" would let it
    // through; it has to be refused like the other two.
    for (const double bad : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(ErrorOf([&] { CallBuiltin("gamepad_set_axis_deadzone", Reals({0, bad})); }),
                  "Axis dead zone is outside the accepted range")
            << bad;
        EXPECT_EQ(ErrorOf([&] { CallBuiltin("gamepad_set_button_threshold", Reals({0, bad})); }),
                  "Button threshold is outside the accepted range")
            << bad;
    }
    // The refused calls above must leave the defaults alone: no dead zone and a threshold of 0.5.
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {0}), 0);
    EXPECT_EQ(Number("gamepad_get_button_threshold", {0}), 0.5);
    for (const double good : {0.0, 1.0}) {
        CallBuiltin("gamepad_set_axis_deadzone", Reals({0, good}));
        EXPECT_EQ(Number("gamepad_get_axis_deadzone", {0}), good);
    }
    const Held option = CallBuiltin("gamepad_set_option", {Real(0), Held::Text("light").get()[0], Real(1)});
    EXPECT_EQ(RValue_GetKind(option.get()), RVK_BOOL);
    EXPECT_EQ(option.get()->val, 0);

    // Slots 0 to 3 translate to XInput's button bits, where A is 12, while the later slots use the
    // order of the mapped buttons, where the same code is 0. Code 0x8011 has no XInput button and
    // becomes 0, but passes through unchanged for slot 4.
    EXPECT_EQ(Gamepad_TranslateButtonCode(0, 0x8001), 12);
    EXPECT_EQ(Gamepad_TranslateButtonCode(4, 0x8001), 0);
    EXPECT_EQ(Gamepad_TranslateButtonCode(0, 0x8011), 0);
    EXPECT_EQ(Gamepad_TranslateButtonCode(4, 0x8011), 0x8011);
    // The vertical stick axis comes back as index 3 with the 0x8000 inversion bit on an XInput
    // slot and as a plain 3 on the others. A raw index such as 7 is not translated.
    EXPECT_EQ(Gamepad_TranslateAxisCode(0, 0x8014), 0x8003);
    EXPECT_EQ(Gamepad_TranslateAxisCode(5, 0x8014), 3);
    EXPECT_EQ(Gamepad_TranslateAxisCode(0, 7), 7);
}

// The pad is looked up after the code argument is read: a conversion that empties the slot leaves the
// built-in reading nothing, not the record the slot held before.
TEST_F(Gamepads, ThePadIsLookedUpAfterTheCodeArgument) {
    // Button, axis and hat 0 are all set to nonzero values, so each of the five built-ins has
    // something to read through code 0. This is also the pad's first update, which makes button 0
    // pressed as well as down.
    CGamepad pad(16, 4);
    pad.ResizeWithHats(16, 4, 1);
    pad.connected = true;
    float buttons[16] = {1};
    const float axes[4] = {0.9f, 0, 0, 0};
    const int32_t hats[1] = {4};
    pad.UpdateWithHats(buttons, axes, hats);
    Gamepad_SetSlotCount(1);
    for (const char* name : {"gamepad_button_check", "gamepad_button_check_pressed", "gamepad_button_value",
                             "gamepad_axis_value", "gamepad_hat_value"}) {
        Gamepad_SetSlot(0, &pad);
        EXPECT_NE(Number(name, {0, 0}), 0) << name << " reads the pad";
        // Converting this argument to a number runs the function, which empties slot 0 in the
        // middle of the call. The pad itself is still alive with its readings, so a built-in that
        // fetched it too early would return nonzero instead of crashing.
        RValue code = ConvertingStruct([] { Gamepad_SetSlot(0, nullptr); });
        EXPECT_EQ(CallBuiltinNumber(name, {Real(0), code}), 0) << name;
        ConvertingStructCode() = nullptr;
        RValue_Free(&code);
    }
    // The pad is a local, so the slot table is emptied before it goes out of scope and before
    // TearDown releases what the slots hold.
    Gamepad_SetSlotCount(0);
}

TEST_F(Gamepads, DirectInputDevicesTakeTheirSlotsAndMappings) {
    Gamepad_AddMapping(Gamepad_ParseMapping(
        "030000004c050000c405000000000000,Mapped Pad,a:b1,b:b2,x:b0,y:b3,dpup:h0.1,dpright:h0.2,leftx:a0,lefty:a1,"
        "back:b8,platform:Windows,"));
    // Devices are listed newest first: the last one enumerated takes the first slot.
    pads.devices.push_back(FakePads::MakeDevice(5, 0x0079, 0x0011, 3, 6, 2));
    pads.devices.push_back(FakePads::MakeDevice(2, 0x045E, 0x028E, 2, 10, 1)); // served by XInput
    pads.devices.push_back(FakePads::MakeDevice(3, 0x28DE, 0x11FF, 2, 10, 1));
    pads.devices.push_back(FakePads::MakeDevice(4, 0x1234, 0x5678, 2, 10, 1));
    // The "IG_" in a raw device name is how Windows marks a device that XInput also serves, so
    // this one is skipped whatever its vendor and product.
    pads.devices.back().info.rawName = "\\\\?\\HID#VID_1234&PID_5678&IG_00";
    pads.devices.push_back(FakePads::MakeDevice(1, 0x054C, 0x05C4, 4, 12, 1));
    Start();
    EXPECT_EQ(Text("gamepad_get_guid", {4}), "030000004c050000c405000000000000");
    EXPECT_EQ(Text("gamepad_get_description", {4}), "Mapped Pad");
    // The GUID is built from the ids with the low byte first: vendor 0x0079 becomes 7900 and
    // product 0x0011 becomes 1100. No mapping lists it, so the description is the device's own
    // name.
    EXPECT_EQ(Text("gamepad_get_guid", {5}), "03000000790000001100000000000000");
    EXPECT_EQ(Text("gamepad_get_description", {5}), "Pad 5");
    EXPECT_EQ(Text("gamepad_get_guid", {6}), "none");
    EXPECT_TRUE(FakePadEvents::Events().empty()); // connected at the first poll

    FakePads::Device& mapped = *pads.Find(1);
    mapped.SetButton(1, true); // a
    mapped.SetButton(9, true); // unused by the mapping
    mapped.SetPov(0, 4500);    // up-right
    // The fake's axes run from -1000 to 1000, so this reads as -1 and the 500 below as 0.5.
    mapped.SetAxis(1, -1000);
    FakePads::Device& raw = *pads.Find(5);
    raw.SetPov(1, 9000);
    raw.SetAxis(2, 500);
    Gamepad_UpdateAll();
    EXPECT_EQ(FakePadEvents::Events(), (std::vector<std::pair<std::string, int>>{{"gamepad discovered", 4},
                                                                                 {"gamepad discovered", 5}}));
    // 17 mapped buttons, then the raw ones the mapping leaves (4..7, 9..11); 4 sticks, then axes 2, 3.
    EXPECT_EQ(Number("gamepad_button_count", {4}), 17 + 7);
    EXPECT_EQ(Number("gamepad_axis_count", {4}), 4 + 2);
    EXPECT_EQ(Number("gamepad_button_check", {4, 0x8001}), 1);
    EXPECT_EQ(Number("gamepad_button_check", {4, 0x800D}), 1); // dpup
    EXPECT_EQ(Number("gamepad_button_check", {4, 0x8010}), 1); // dpright
    // Raw buttons the mapping leaves over follow the 17 mapped ones in rising order: 4, 5, 6, 7,
    // 9, 10, 11. Raw 9 is the fifth of them, hence 17 + 4.
    EXPECT_EQ(Number("gamepad_button_value", {4, 17 + 4}), 1); // raw 9
    EXPECT_EQ(Number("gamepad_axis_value", {4, 0x8012}), -1);
    // The device has one hat, but on a mapped pad it is read through the dpad buttons and none is
    // counted.
    EXPECT_EQ(Number("gamepad_hat_count", {4}), 0);
    EXPECT_EQ(Number("gamepad_button_count", {5}), 6);
    EXPECT_EQ(Number("gamepad_hat_value", {5, 1}), 2);
    EXPECT_EQ(Number("gamepad_axis_value", {5, 2}), 0.5);

    // The mapped device leaves; the next new device takes its record and slot.
    mapped.attached = false;
    Gamepad_EnumerateDevices();
    EXPECT_EQ(FakePadEvents::Events().back(), (std::pair<std::string, int>{"gamepad lost", 4}));
    pads.devices.push_back(FakePads::MakeDevice(6, 0x0E6F, 0x0001, 2, 4, 0));
    Gamepad_EnumerateDevices();
    // Listing the device puts it in the slot, but the discovery is reported by the update. The
    // reused record must show nothing of its former device: its 24 buttons become 4 and the mapped
    // name is gone.
    Gamepad_UpdateAll();
    EXPECT_EQ(FakePadEvents::Events().back(), (std::pair<std::string, int>{"gamepad discovered", 4}));
    EXPECT_EQ(Text("gamepad_get_description", {4}), "Pad 6");
    EXPECT_EQ(Number("gamepad_button_count", {4}), 4);
}

TEST_F(Gamepads, TheMappingListIsNewestFirstFromTheEnvironmentTheFileAndTheEmbeddedRows) {
    ScopedVariable config("SDL_GAMECONTROLLERCONFIG", "0300000001000000e000000000000000,From Env,b:b1,");
    // A mapping file of two rows in the save area, which comes before the game folder's.
    Write(Prefix() / "gamecontrollerdb.txt", "0300000001000000f100000000000000,File One,a:b0,\n"
                                             "0300000001000000f200000000000000,File Two,a:b0,\n");
    Write(Game() / "gamecontrollerdb.txt", "0300000001000000f300000000000000,Game Folder,a:b0,\n");
    Gamepad_LoadMappings();
    const std::string listed = Text("gamepad_get_hardware_mappings", {});
    std::vector<std::string> names;
    // The name is the text between the first and second comma of each row. The walk needs a
    // newline after every row, the last included, since the next start is taken from where it was
    // found.
    for (size_t at = 0; at < listed.size();) {
        const size_t end = listed.find('\n', at);
        const std::string line = listed.substr(at, end - at);
        const size_t comma = line.find(',');
        names.push_back(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1));
        at = end + 1;
    }
    ASSERT_GE(names.size(), 4u);
    // Later rows go in front: the environment's row is read after the file, and within the file
    // the second row ends up before the first.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"From Env", "File Two", "File One"}));
    const std::string embedded = g_GamepadEmbeddedMappings;
    // The embedded text has one line before its first row, so the search for the name starts after
    // the first newline.
    const size_t firstRow = embedded.find('\n') + 1, firstName = embedded.find(',', firstRow) + 1;
    EXPECT_EQ(names.back(), embedded.substr(firstName, embedded.find(',', firstName) - firstName))
        << "the first embedded row comes last";
    EXPECT_EQ(std::count(names.begin(), names.end(), "Game Folder"), 0) << "the save area's file hides it";
    const Held added = CallBuiltin("gamepad_add_hardware_mapping_from_file", {Held::Text("missing.txt").get()[0]});
    EXPECT_EQ(added.get()->val, 0);
    Write(Game() / "pads.txt", "0300000001000000f400000000000000,From Game Folder,a:b0,\n");
    const Held fromGame = CallBuiltin("gamepad_add_hardware_mapping_from_file", {Held::Text("pads.txt").get()[0]});
    EXPECT_EQ(fromGame.get()->val, 1) << "a file only the game folder holds";
    // A row with a GUID and a name but no bindings is still accepted, and it goes to the front of
    // the list like any other new row.
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {Held::Text("0300000001000000e100000000000000,Added,").get()[0]});
    EXPECT_EQ(Gamepad_FirstMapping()->name, "Added");
}

// Common pads get their layout from the embedded rows, by the GUID a Linux system reports for them or
// by the one made from a vendor and product id.
TEST_F(Gamepads, CommonPadsFindTheirEmbeddedMappings) {
    Gamepad_LoadMappings();
    pads.devices.push_back(FakePads::MakeDevice(1, 0x046D, 0xC21D, 6, 10, 1)); // Logitech F310
    FakePads::Device ps4 = FakePads::MakeDevice(2, 0, 0, 6, 13, 1);
    // This GUID also fills bytes that one made from vendor and product alone leaves at zero, here
    // 0x11 and 0x81. It is copied over the one MakeDevice built from zero ids, so the lookup has
    // to match these bytes.
    static constexpr uint8_t kLinuxGuid[16] = {0x03, 0, 0, 0, 0x4c, 0x05, 0, 0, 0xc4, 0x05, 0, 0, 0x11, 0x81, 0, 0};
    std::memcpy(ps4.info.productGuid, kLinuxGuid, 16);
    pads.devices.push_back(ps4);
    // The mapping lookups happen inside Start, so it runs within the capture and a failed one
    // would show in the log.
    const std::string log = DebugConsoleOutput([&] { Start(); });
    EXPECT_EQ(log.find("No gamepad mapping found"), std::string::npos) << log;
    EXPECT_EQ(Text("gamepad_get_guid", {4}), "030000004c050000c405000011810000");
    EXPECT_EQ(Text("gamepad_get_description", {4}), "PS4 Controller");
    EXPECT_EQ(Text("gamepad_get_description", {5}), "Logitech F310");

    pads.Find(2)->SetButton(3, true); // x on the kernel's numbering
    pads.Find(2)->SetAxis(2, 1000);   // the left trigger, full
    pads.Find(1)->SetButton(0, true); // a
    Gamepad_UpdateAll();
    EXPECT_EQ(Number("gamepad_button_check", {4, 0x8003}), 1);
    EXPECT_EQ(Number("gamepad_button_check", {4, 0x8001}), 0);
    // The mapping makes an axis serve as a trigger button, so full deflection of raw axis 2 reads
    // as a button value of 1.
    EXPECT_EQ(Number("gamepad_button_value", {4, 0x8007}), 1);
    EXPECT_EQ(Number("gamepad_button_check", {5, 0x8001}), 1);
    // The device has 10 raw buttons and the mapping uses them all, so nothing follows the 17
    // mapped ones.
    EXPECT_EQ(Number("gamepad_button_count", {5}), 17);
}

TEST_F(Gamepads, PovWordsGiveDirectionMasks) {
    // Angles are hundredths of a degree, and the mask has 1 for up, 2 for right, 4 for down and 8
    // for left. They round to the nearest eighth of a turn: 33750 / 4500 is 7.5, which goes up to
    // 8 and wraps to up, while 31500 is exactly 7, up and left. A low word of 0xFFFF means
    // centred, whatever the high word holds.
    const struct {
        uint32_t pov;
        int32_t mask;
    } cases[] = {{0, 1},     {9000, 2},  {4500, 3},   {33750, 1},      {18000, 4},
                 {27000, 8}, {31500, 9}, {0xFFFF, 0}, {0x1234FFFF, 0}, {35999, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(DInputPad_HatMask(c.pov), c.mask) << c.pov;
}

TEST_F(Gamepads, WithoutDirectInputThereAreFourSlots) {
    // The switch has to be set before Start, which makes the slots. The device is of the kind that
    // takes slot 4 in the test above, so its absence comes from the switch.
    Gamepad_SetNoDirectInput(true);
    pads.devices.push_back(FakePads::MakeDevice(1, 0x054C, 0x05C4, 4, 12, 1));
    Start();
    EXPECT_EQ(Number("gamepad_get_device_count", {}), 4);
    // DirectInput devices are reported at the first update, so the empty event list means
    // something only after this call.
    Gamepad_UpdateAll();
    EXPECT_TRUE(FakePadEvents::Events().empty());
}

} // namespace
