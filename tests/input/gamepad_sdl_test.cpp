// The SDL pad back end with virtual joysticks (no hardware, no display): an XInput-class controller
// takes XInput slot 0, another controller becomes a DirectInput-shaped pad, and unplugging is seen.
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_dinput.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"
#include "platform/pads/pads.h"
#include "support/fake_pad_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int Attach(uint16_t vendor, uint16_t product, const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = 15;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.button_mask = 0x7FFF;
    desc.axis_mask = 0x3F;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

class SdlPads : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformPads_Set(nullptr);
        ASSERT_TRUE(PlatformPads_StartSdl()) << SDL_GetError();
        Gamepad_LoadXInput();
        Gamepad_FreeMappings();
        Gamepad_ParseMappings(g_GamepadEmbeddedMappings, std::strlen(g_GamepadEmbeddedMappings));
    }
    void TearDown() override {
        Gamepad_ReleaseAll();
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        Gamepad_FreeMappings();
        PlatformPads_StopSdl();
    }
    // A virtual XInput pad and another pad attached (their device indexes) and the slots filled.
    static void AttachBothPads(int* xbox, int* other) {
        *xbox = Attach(0x045E, 0x028E, "Virtual XInput Pad");
        *other = Attach(0x054C, 0x05C4, "Virtual Other Pad");
        ASSERT_GE(*xbox, 0) << SDL_GetError();
        ASSERT_GE(*other, 0) << SDL_GetError();
        Gamepad_CreateSlots();
        Gamepad_InitDirectInput();
    }
    static SDL_Joystick* Joystick(int deviceIndex) {
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
    }

    FakePadEvents padEvents_;
};

TEST_F(SdlPads, VirtualControllersFillTheirSlots) {
    int xbox = -1, other = -1;
    ASSERT_NO_FATAL_FAILURE(AttachBothPads(&xbox, &other));
    ASSERT_EQ(Gamepad_SlotCount(), 12);

    CGamepad* pad = Gamepad_Slot(0);
    ASSERT_TRUE(pad->connected);
    EXPECT_EQ(pad->description, "XInput STANDARD GAMEPAD");
    // The other pad goes by SDL's GUID without the name's checksum, the form of the Linux mappings.
    SDL_JoystickGUID guid = SDL_JoystickGetGUID(Joystick(other));
    guid.data[2] = guid.data[3] = 0;
    char guidText[33];
    SDL_JoystickGetGUIDString(guid, guidText, sizeof guidText);
    EXPECT_EQ(Gamepad_Slot(4)->GetGUID(), std::string(guidText));
    EXPECT_EQ(std::string(guidText).substr(8, 16), "4c050000c4050000") << "vendor and product";
    ASSERT_EQ(Gamepad_DirectInputPads()->next, nullptr); // the XInput pad is not listed twice

    SDL_Joystick* joystick = Joystick(xbox);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 32767); // pushed down
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(Joystick(other), 0, 1);
    Gamepad_UpdateAll();
    EXPECT_TRUE(pad->IsButtonDown(Gamepad_TranslateButtonCode(0, 0x8001)));
    EXPECT_FLOAT_EQ(pad->GetAxisValue(Gamepad_TranslateAxisCode(0, 0x8012)), 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(pad->GetButtonValue(Gamepad_TranslateButtonCode(0, 0x8008)), 255.0f / 256.0f);
    EXPECT_TRUE(Gamepad_Slot(4)->connected);
    EXPECT_EQ(FakePadEvents::Events(), (std::vector<std::pair<std::string, int>>{{"gamepad discovered", 0},
                                                                                 {"gamepad discovered", 4}}));

    ASSERT_EQ(SDL_JoystickDetachVirtual(xbox), 0);
    Gamepad_UpdateAll();
    EXPECT_FALSE(pad->connected);
    EXPECT_EQ(FakePadEvents::Events().back(), (std::pair<std::string, int>{"gamepad lost", 0}));
}

// A button pressed and released between two steps (both seen by SDL before the step reads the pad) is
// down and pressed in that step and released in the next, on an XInput pad and on another pad alike.
TEST_F(SdlPads, APressBetweenTwoStepsIsPressedInOneAndReleasedInTheNext) {
    int xbox = -1, other = -1;
    ASSERT_NO_FATAL_FAILURE(AttachBothPads(&xbox, &other));
    const struct {
        const char* name;
        int deviceIndex;
        int slot;
    } pads[] = {{"XInput pad", xbox, 0}, {"other pad", other, 4}};
    for (const auto& p : pads) {
        SCOPED_TRACE(p.name);
        CGamepad* pad = Gamepad_Slot(p.slot);
        ASSERT_TRUE(pad != nullptr && pad->connected);
        SDL_Joystick* joystick = Joystick(p.deviceIndex);
        // The pad's record button that the joystick's button 0 drives, found by holding it.
        SDL_JoystickSetVirtualButton(joystick, 0, 1);
        Gamepad_UpdateAll();
        int32_t code = -1;
        for (int32_t b = 0; b < pad->GetButtonCount() && code < 0; ++b)
            if (pad->IsButtonDown(b)) code = b;
        ASSERT_GE(code, 0);
        SDL_JoystickSetVirtualButton(joystick, 0, 0);
        Gamepad_UpdateAll();
        Gamepad_UpdateAll();
        ASSERT_FALSE(pad->IsButtonDown(code) || pad->IsButtonReleased(code));

        SDL_JoystickSetVirtualButton(joystick, 0, 1);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(joystick, 0, 0);
        SDL_JoystickUpdate();
        Gamepad_UpdateAll();
        EXPECT_TRUE(pad->IsButtonPressed(code));
        EXPECT_TRUE(pad->IsButtonDown(code));
        EXPECT_FALSE(pad->IsButtonReleased(code));
        Gamepad_UpdateAll();
        EXPECT_FALSE(pad->IsButtonDown(code));
        EXPECT_TRUE(pad->IsButtonReleased(code));
        Gamepad_UpdateAll();
        EXPECT_FALSE(pad->IsButtonDown(code) || pad->IsButtonPressed(code) || pad->IsButtonReleased(code));
    }
}

} // namespace
