/*
 * Passes the start, device changes and shut-down on to the joystick, gamepad and gesture code; the
 * DirectInput choice is stored before the slots and DirectInput are set up, and device changes
 * consult it again.
 */
#include "runner/window/input_devices.h"

#include "input/gamepad/gamepad_dinput.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/gesture/gesture_events.h"
#include "input/joystick_events.h"
#include "runner/state/runner_options.h"

void Runner_StartInputDevices() {
    Gamepad_SetNoDirectInput(g_RunnerOptions.noDirectInput);
    Gamepad_CreateSlots();
    Gamepad_InitDirectInput();
}

void Runner_InputDeviceChange() {
    Joystick_CheckConnected();
    Gamepad_PollXInput();
    if (!Gamepad_NoDirectInput()) Gamepad_EnumerateDevices();
}

void Runner_StopInputDevices() {
    Gamepad_FreeMappings();
    Joystick_Reset();
    Gesture_FreeAll();
}
