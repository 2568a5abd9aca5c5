#include "input/input_step.h"

#include "input/gamepad/gamepad_slots.h"
#include "input/input_access.h"
#include "input/input_state.h"
#include "input/legacy_recording.h"
#include "input/touch_points.h"
#include "input/virtual_keys.h"
#include "platform/window/platform_keyboard.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t kShift = 16, kLeftShift = 160, kRightShift = 161;

void ClearEdges() {
    IOCurrentState& state = g_IOState;
    std::memset(state.keys.pressed, 0, sizeof state.keys.pressed);
    std::memset(state.keys.released, 0, sizeof state.keys.released);
    for (IOButtonFlags& buttons : state.buttons) {
        std::memset(buttons.pressed, 0, sizeof buttons.pressed);
        std::memset(buttons.released, 0, sizeof buttons.released);
    }
    std::memset(state.wheelUp, 0, sizeof state.wheelUp);
    std::memset(state.wheelDown, 0, sizeof state.wheelDown);
}

// Values that scripts set into the current state before the first step (in the first room's create
// events) go to the pending side, so that the first step keeps them.
void CopyCurrentToPending() {
    const IOCurrentState& state = g_IOState;
    IOPendingState& pending = g_IOPending;
    pending.lastChar = state.lastChar;
    std::memcpy(pending.keyboardString, state.keyboardString, sizeof pending.keyboardString);
    pending.lastKey = state.lastKey;
    pending.key = state.key;
    pending.keys = state.keys;
    pending.button = state.mouseButton[0];
    pending.lastButton = state.mouseLastButton[0];
    pending.buttons = state.buttons[0];
    pending.wheelUp = state.wheelUp[0];
    pending.wheelDown = state.wheelDown[0];
}

// The window messages carry Shift only as VK_SHIFT; its sides come from the keyboard itself. These
// assignments replace whatever the messages left in the side keys' flags.
void DeriveShiftSides() {
    IOKeyFlags& pending = g_IOPending.keys;
    const bool shiftHeld = pending.held[kShift] != 0;
    for (const int32_t key : {kLeftShift, kRightShift}) {
        const bool wasHeld = g_IOState.keys.held[key] != 0;
        const bool held = shiftHeld && PlatformKeyboard_IsKeyDown(key);
        pending.held[key] = held;
        pending.pressed[key] = held && !wasHeld;
        pending.released[key] = !held && wasHeld;
    }
}

void SetEdges(uint8_t* current, const uint8_t* pending, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (pending[i]) current[i] = 1;
}

// Devices 1..9 follow their touch-down flags: bit 0 is button 1, bit 1 button 2.
void SampleTouchDevices() {
    for (int32_t device = 1; device < IO_DEVICE_COUNT; ++device) {
        IOButtonFlags& buttons = g_IOState.buttons[device];
        const uint32_t now = g_IOPending.touchDown[device];
        const uint32_t before = g_IOPending.previousTouchDown[device];
        for (int32_t b = 0; b < 2; ++b) {
            const uint32_t bit = 1u << b;
            buttons.held[b] = (now & bit) != 0;
            if ((now ^ before) & bit) {
                if (now & bit)
                    buttons.pressed[b] = 1;
                else
                    buttons.released[b] = 1;
            }
        }
        g_IOPending.previousTouchDown[device] = now;
    }
}

void IO_CopyPendingState() {
    IOCurrentState& state = g_IOState;
    IOPendingState& pending = g_IOPending;
    if (g_IOFirstStep) {
        g_IOFirstStep = false;
        CopyCurrentToPending();
    }
    state.deviceX[0] = g_IOTouchPoints[0].x = pending.mouseX;
    state.deviceY[0] = g_IOTouchPoints[0].y = pending.mouseY;
    DeriveShiftSides();

    state.lastChar = pending.lastChar;
    std::memcpy(state.keyboardString, pending.keyboardString, sizeof state.keyboardString);
    state.lastKey = pending.lastKey;
    state.key = pending.key;
    std::memcpy(state.keys.held, pending.keys.held, sizeof state.keys.held);
    SetEdges(state.keys.pressed, pending.keys.pressed, IO_KEY_COUNT);
    SetEdges(state.keys.released, pending.keys.released, IO_KEY_COUNT);

    IOButtonFlags& mouse = state.buttons[0];
    state.mouseButton[0] = pending.button;
    state.mouseLastButton[0] = pending.lastButton;
    std::memcpy(mouse.held, pending.buttons.held, sizeof mouse.held);
    SetEdges(mouse.held, pending.quickButtons, IO_BUTTON_COUNT);
    for (int32_t b = 0; b < IO_BUTTON_COUNT && state.mouseButton[0] == 0; ++b)
        if (pending.quickButtons[b]) state.mouseButton[0] = b + 1;
    state.wheelUp[0] = pending.wheelUp;
    state.wheelDown[0] = pending.wheelDown;
    SetEdges(mouse.pressed, pending.buttons.pressed, IO_BUTTON_COUNT);
    SetEdges(mouse.released, pending.buttons.released, IO_BUTTON_COUNT);

    SampleTouchDevices();

    std::memset(pending.keys.pressed, 0, sizeof pending.keys.pressed);
    std::memset(pending.keys.released, 0, sizeof pending.keys.released);
    std::memset(pending.buttons.pressed, 0, sizeof pending.buttons.pressed);
    // The releases of the quick clicks come in the next step.
    std::memcpy(pending.buttons.released, pending.quickButtons, sizeof pending.buttons.released);
    std::memset(pending.quickButtons, 0, sizeof pending.quickButtons);
    pending.wheelUp = pending.wheelDown = 0;
}

IOStepHook g_recorderStep = nullptr;

} // namespace

void IO_Init() {
    std::memset(g_IOTouchSnapshot, 0, sizeof g_IOTouchSnapshot);
    IO_Clear();
    IO_KeyMap_Reset();
    IO_VirtualKeys_Init();
}

void IO_End() {
    Gamepad_ReleaseAll();
    IO_Legacy_Close();
    IO_VirtualKey_DeleteAll();
}

void IO_SetRecorderStep(IOStepHook step) {
    g_recorderStep = step;
}

void IO_StartStep() {
    ClearEdges();
    if (IO_Legacy_Mode() == IOLegacyMode::Playback) {
        // A replay reads the recorded file alone: no live source (pads, touches on virtual keys, the
        // buffer recorder) may change it, also after the file has ended.
        IO_Legacy_ReadStep();
        return;
    }
    IO_CopyPendingState();
    Gamepad_UpdateAll();
    IO_UpdateVirtualKeys();
    if (g_recorderStep != nullptr) g_recorderStep();
    IO_Legacy_WriteStep();
}
