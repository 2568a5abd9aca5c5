/*
 * Ties gamepads, joysticks and gestures to the runner's events, window and views, and drives the
 * devices from start to stop. The input code reaches the rest through the functions installed
 * here, so the hooks belong before the first device is polled.
 */
#include "runner/input_devices.h"

#include "builtins/ds_map.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_dinput.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/input_step.h"
#include "input/joystick_events.h"
#include "instance/event_phases.h"
#include "instance/object_lists.h"
#include "io/async_queue.h"
#include "platform/window.h"
#include "runner/gesture_link.h"
#include "runner/runner_options.h"
#include "runner/window/window_mapping.h"
#include "runner/window/window_state.h"

namespace {

constexpr int32_t kSystemEvent = 75;
constexpr int32_t kMouseEvent = 6;

void PostPadEvent(const char* eventType, int32_t slot) {
    // Each pair is a key, a number and a text; a null text makes it numeric, as for the slot.
    Async_PostDSMapEvent(DsMap_CreateFromPairs(2, "event_type", 0.0, eventType, "pad_index",
                                               static_cast<double>(slot), static_cast<const char*>(nullptr)),
                         kSystemEvent);
}

bool GameWindowActive() {
    // The handle is tested first, so before a window exists the game counts as inactive.
    return g_Window.handle != nullptr && PlatformWindow_HasFocus(g_Window.handle);
}

int32_t MouseEventObjects(int32_t subtype) {
    return ObjectLists_Get(kMouseEvent, subtype).count;
}

} // namespace

void Runner_InstallInputDeviceHooks() {
    Gamepad_SetEventPoster(PostPadEvent);
    Gamepad_SetFocusTest(GameWindowActive);
    JoystickEventLink joysticks;
    joysticks.objectCount = MouseEventObjects;
    joysticks.raise = Event_MouseGlobal;
    Joystick_SetEventLink(joysticks);
    Gesture_SetLink(Runner_GestureLink());
    Gesture_SetViewLink({Window_FindViewAt, View_WindowToRoom});
}

void Runner_StartInputDevices() {
    // Set ahead of the two calls below so that they already run under the option.
    Gamepad_SetNoDirectInput(g_RunnerOptions.noDirectInput);
    Gamepad_CreateSlots();
    Gamepad_InitDirectInput();
}

void Runner_InputDeviceChange() {
    Joystick_CheckConnected();
    Gamepad_PollXInput();
    // Follows the same setting as start-up, so a device change does not bring DirectInput into a
    // run that has it turned off.
    if (!Gamepad_NoDirectInput()) Gamepad_EnumerateDevices();
}

void Runner_StopInputDevices() {
    Gamepad_ReleaseAll();
    Gamepad_FreeMappings();
    Joystick_Reset();
    Gesture_FreeAll();
}
