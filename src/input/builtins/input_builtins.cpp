/*
 * Answers script calls about keys, mouse buttons, the wheel and pointer positions, and lets
 * scripts clear, map or simulate input. A handler converts its arguments, calls the input state or
 * the platform keyboard, and reports a number, with flags as 1 or 0. The key and button checks
 * share CheckKey and CheckButton, which take the state query as a function pointer, so down,
 * pressed and released treat the special codes alike. No state is kept here. Scripts reach the
 * handlers only after IO_InitFunctions has registered them by name.
 */
#include "input/builtins/input_builtins.h"

#include "input/input_access.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "platform/window/platform_keyboard.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <cmath>

namespace {

constexpr int32_t kNoKey = 0, kAnyKey = 1;
constexpr int32_t kNoButton = 0, kAnyButton = -1;
constexpr int32_t kNumLock = 144;

using KeyFlag = bool (*)(int32_t key);
using ButtonFlag = bool (*)(int32_t button, int32_t device);

// Key 0: no key has the flag; key 1: any key has it; 2..255: the key's flag; anything else: 0.
bool CheckKey(KeyFlag flag, int32_t key) {
    // Both special codes need the same scan and differ only in how its outcome is read. With key
    // 65 alone flagged, the scan stops after k = 65: code 1 gives true and code 0 gives false.
    if (key == kNoKey || key == kAnyKey) {
        bool any = false;
        for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k)
            any = flag(k);
        return key == kAnyKey ? any : !any;
    }
    // The key goes on without a range check, so the flag function itself has to answer for codes
    // outside the table.
    return flag(key);
}

// Button 0: none of the device's buttons has the flag; -1: any has it; 1..5: the button's flag;
// anything else: 0.
bool CheckButton(ButtonFlag flag, int32_t button, int32_t device) {
    if (button == kNoButton || button == kAnyButton) {
        bool any = false;
        // Buttons count from 1, since 0 is the code for no button; the bound is therefore
        // inclusive, unlike the one in the key scan.
        for (int32_t b = 1; b <= IO_BUTTON_COUNT && !any; ++b)
            any = flag(b, device);
        return button == kAnyButton ? any : !any;
    }
    // Neither the button nor the device is checked here; the flag function receives both as the
    // script gave them.
    return flag(button, device);
}

void SetFlag(RValue* result, bool flag) {
    RValue_SetReal(result, flag ? 1.0 : 0.0);
}

void F_KeyboardCheck(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(result, CheckKey(IO_Key_Down, Arg_GetInt32(args, 0)));
}
void F_KeyboardCheckPressed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(result, CheckKey(IO_Key_Pressed, Arg_GetInt32(args, 0)));
}
void F_KeyboardCheckReleased(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(result, CheckKey(IO_Key_Released, Arg_GetInt32(args, 0)));
}

// The keyboard at this moment, not the step's state.
void F_KeyboardCheckDirect(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Only code 1 is special here. Code 0 goes to the platform like another key and does not mean
    // "no key", as it does in CheckKey.
    const int32_t key = Arg_GetInt32(args, 0);
    bool down = false;
    if (key == kAnyKey) {
        // Codes below 8 and code 255 are left out of the scan, so one of these held alone does not
        // count as any key.
        for (int32_t k = 8; k <= 254 && !down; ++k)
            down = PlatformKeyboard_IsKeyDown(k);
    } else {
        down = PlatformKeyboard_IsKeyDown(key);
    }
    SetFlag(result, down);
}

// Num lock counts as on while it is toggled on and its key is not held.
bool NumLockOn() {
    // Both the getter and the setter use this reading, so a script that writes back the value it
    // has read sends no key events.
    return PlatformKeyboard_IsNumLockOn() && !PlatformKeyboard_IsKeyDown(kNumLock);
}

void F_KeyboardGetNumlock(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetFlag(result, NumLockOn());
}

void F_KeyboardSetNumlock(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The lock can only be toggled, so keys are sent just when the wanted state differs. The press
    // comes first and the release follows, because NumLockOn reports false for as long as the key
    // is held.
    if (Arg_GetBool(args, 0) != NumLockOn()) {
        PlatformKeyboard_InjectKey(kNumLock, true);
        PlatformKeyboard_InjectKey(kNumLock, false);
    }
    RValue_SetReal(result, 0);
}

void F_KeyboardKeyPress(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Only the low byte is used: 321 becomes 65 and -1 becomes 255. No release follows; the script
    // has to send it with keyboard_key_release.
    PlatformKeyboard_InjectKey(Arg_GetInt32(args, 0) & 0xFF, true);
    RValue_SetReal(result, 0);
}
void F_KeyboardKeyRelease(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    PlatformKeyboard_InjectKey(Arg_GetInt32(args, 0) & 0xFF, false);
    RValue_SetReal(result, 0);
}

void F_KeyboardSetMap(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The two conversions stand in separate declarators, which fixes their order: the key first,
    // then the key it maps to.
    const int32_t key = Arg_GetInt32(args, 0), mappedTo = Arg_GetInt32(args, 1);
    IO_KeyMap_Set(key, mappedTo);
    RValue_SetReal(result, 0);
}
void F_KeyboardGetMap(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, IO_KeyMap_Get(Arg_GetInt32(args, 0)));
}
void F_KeyboardUnsetMap(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The whole map is reset; there is no way here to undo the mapping of a single key.
    IO_KeyMap_Reset();
    RValue_SetReal(result, 0);
}

// The clears first take the messages already queued, so that what they report is cleared too.
void F_KeyboardClear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The key is converted before the messages are pumped, so nothing but the clear itself comes
    // after the pump. CheckKey is not involved: codes 0 and 1 are passed on as they are.
    const int32_t key = Arg_GetInt32(args, 0);
    IO_PumpMessages();
    IO_Key_Clear(key);
    RValue_SetReal(result, 0);
}
void F_IOClear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    IO_PumpMessages();
    IO_Clear();
    RValue_SetReal(result, 0);
}
void F_MouseClear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t button = Arg_GetInt32(args, 0);
    IO_PumpMessages();
    // The any code is spread over buttons 1 to IO_BUTTON_COUNT here, one clear each. Other codes,
    // 0 included, are passed on unchanged. Only device 0 is touched.
    if (button == kAnyButton) {
        for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b)
            IO_Button_Clear(b, 0);
    } else {
        IO_Button_Clear(button, 0);
    }
    RValue_SetReal(result, 0);
}

// The mouse_ checks are the device_mouse_ checks with the device fixed at 0.
void F_MouseCheckButton(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(result, CheckButton(IO_Button_Down, Arg_GetInt32(args, 0), 0));
}
void F_MouseCheckButtonPressed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(result, CheckButton(IO_Button_Pressed, Arg_GetInt32(args, 0), 0));
}
void F_MouseCheckButtonReleased(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(result, CheckButton(IO_Button_Released, Arg_GetInt32(args, 0), 0));
}
void F_MouseWheelUp(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetFlag(result, IO_Wheel_Up(0));
}
void F_MouseWheelDown(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetFlag(result, IO_Wheel_Down(0));
}

// (device, button)
void F_DeviceMouseCheckButton(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The device is read in a statement of its own because C++ does not fix the order in which the
    // arguments of one call are evaluated. Conversions thus run first to last.
    const int32_t device = Arg_GetInt32(args, 0);
    SetFlag(result, CheckButton(IO_Button_Down, Arg_GetInt32(args, 1), device));
}
void F_DeviceMouseCheckButtonPressed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t device = Arg_GetInt32(args, 0);
    SetFlag(result, CheckButton(IO_Button_Pressed, Arg_GetInt32(args, 1), device));
}
void F_DeviceMouseCheckButtonReleased(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t device = Arg_GetInt32(args, 0);
    SetFlag(result, CheckButton(IO_Button_Released, Arg_GetInt32(args, 1), device));
}

void F_DeviceMouseX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, IO_GetMouseRoomX(Arg_GetInt32(args, 0)));
}
void F_DeviceMouseY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, IO_GetMouseRoomY(Arg_GetInt32(args, 0)));
}
void F_DeviceMouseRawX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // This is the position DeviceToGui starts from, with no room or GUI transform applied.
    RValue_SetReal(result, IO_GetDeviceX(Arg_GetInt32(args, 0)));
}
void F_DeviceMouseRawY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, IO_GetDeviceY(Arg_GetInt32(args, 0)));
}

// The device's window position through the window-to-GUI transform, in single precision. A device
// outside 0..9 leaves the result as the caller made it.
void DeviceToGui(RValue* result, const RValue* args, int32_t axis) {
    const int32_t device = Arg_GetInt32(args, 0);
    // The check comes before the position is read, so an invalid device never reaches the position
    // getters or the transform.
    if (!IO_ValidDevice(device)) return;
    float gx, gy;
    // The transform takes and gives a point, so both axes are computed even though one is
    // returned.
    Display_WindowToGui(static_cast<float>(IO_GetDeviceX(device)), static_cast<float>(IO_GetDeviceY(device)),
                        &gx, &gy);
    // Rounding goes down, not towards zero: 3.7 gives 3 and -0.5 gives -1. Positions left of or
    // above the GUI origin thus stay negative.
    RValue_SetReal(result, std::floor(axis == 0 ? gx : gy));
}
void F_DeviceMouseXToGui(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DeviceToGui(result, args, 0);
}
void F_DeviceMouseYToGui(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DeviceToGui(result, args, 1);
}

void F_DeviceMouseDbclickEnable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The call changes no input state; it reads no argument and reports 0.
    RValue_SetReal(result, 0);
}

} // namespace

// The number in a row is the argument count. The handlers ignore the count they are passed and
// index args directly, so it must cover the highest index a handler reads: keyboard_set_map reads
// args 0 and 1 and needs 2.
void IO_InitFunctions() {
    Function_Add("keyboard_get_numlock", F_KeyboardGetNumlock, 0);
    Function_Add("keyboard_set_numlock", F_KeyboardSetNumlock, 1);
    Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1);
    Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1);
    Function_Add("keyboard_set_map", F_KeyboardSetMap, 2);
    Function_Add("keyboard_get_map", F_KeyboardGetMap, 1);
    Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0);
    Function_Add("keyboard_check", F_KeyboardCheck, 1);
    Function_Add("keyboard_check_pressed", F_KeyboardCheckPressed, 1);
    Function_Add("keyboard_check_released", F_KeyboardCheckReleased, 1);
    Function_Add("keyboard_check_direct", F_KeyboardCheckDirect, 1);
    Function_Add("mouse_check_button", F_MouseCheckButton, 1);
    Function_Add("mouse_check_button_pressed", F_MouseCheckButtonPressed, 1);
    Function_Add("mouse_check_button_released", F_MouseCheckButtonReleased, 1);
    Function_Add("mouse_wheel_up", F_MouseWheelUp, 0);
    Function_Add("mouse_wheel_down", F_MouseWheelDown, 0);
    Function_Add("keyboard_clear", F_KeyboardClear, 1);
    Function_Add("mouse_clear", F_MouseClear, 1);
    Function_Add("io_clear", F_IOClear, 0);
    Function_Add("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0);

    // The button checks take the device before the button, hence 2 arguments; the position
    // functions take the device alone.
    Function_Add("device_mouse_check_button", F_DeviceMouseCheckButton, 2);
    Function_Add("device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2);
    Function_Add("device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2);
    Function_Add("device_mouse_x", F_DeviceMouseX, 1);
    Function_Add("device_mouse_y", F_DeviceMouseY, 1);
    Function_Add("device_mouse_raw_x", F_DeviceMouseRawX, 1);
    Function_Add("device_mouse_raw_y", F_DeviceMouseRawY, 1);
    Function_Add("device_mouse_x_to_gui", F_DeviceMouseXToGui, 1);
    Function_Add("device_mouse_y_to_gui", F_DeviceMouseYToGui, 1);

    // The second names share the handlers above, so a change to a handler shows under both. The
    // two to_gui functions have no second name.
    Function_Add("Zorlik_MouseCheckButton", F_DeviceMouseCheckButton, 2);
    Function_Add("Zorlik_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2);
    Function_Add("Zorlik_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2);
    Function_Add("Zorlik_MouseX", F_DeviceMouseX, 1);
    Function_Add("Zorlik_MouseY", F_DeviceMouseY, 1);
    Function_Add("Zorlik_MouseXRaw", F_DeviceMouseRawX, 1);
    Function_Add("Zorlik_MouseYRaw", F_DeviceMouseRawY, 1);
}
