/*
 * Answers questions about the current step's input and lets callers overwrite or clear it. The
 * reads take their values from g_IOState, while g_IOPending collects input for the next step, so a
 * change made to the current state alone can be replaced when that step begins. The clears
 * therefore reset both copies. Mouse data is pending for device 0 only, which is why the mouse
 * clears stop early for other devices. Buttons are numbered from 1 in calls and from 0 in the flag
 * arrays.
 */
#include "input/input_access.h"

#include "input/input_state.h"
#include "input/keyboard_string.h"

#include <cstring>
#include <initializer_list>

namespace {

// The flag of the button in one of the device's flag arrays; 0 outside the ranges.
bool ButtonFlag(uint8_t (IOButtonFlags::*flags)[IO_BUTTON_COUNT], int32_t button, int32_t device) {
    // Must come before the indexing: button 5 reads element 4, but button 0 would read element -1.
    if (!IO_ValidButton(button) || !IO_ValidDevice(device)) return false;
    return (g_IOState.buttons[device].*flags)[button - 1] != 0;
}

// Takes the zero-based index, not the button number, and does no range check; callers validate
// first and pass button - 1.
void ClearButtonFlags(IOButtonFlags& flags, int32_t b) {
    flags.held[b] = 0;
    flags.pressed[b] = 0;
    flags.released[b] = 0;
}

} // namespace

IOCurrentState g_IOState = {};
IOPendingState g_IOPending = {};
int32_t g_IOKeyboardStringLength = 0;
int32_t g_IOKeyMap[IO_KEY_COUNT] = {};
bool g_IOFirstStep = true;

namespace {

// The key map is the identity before anything runs.
[[maybe_unused]] const bool s_keyMapReady = [] {
    // Static storage starts as zeros, which would map each key to key 0. This initialiser stands
    // below g_IOKeyMap and fills it during start-up.
    IO_KeyMap_Reset();
    return true;
}();

} // namespace

bool IO_Key_Down(int32_t key) {
    return IO_ValidKey(key) && g_IOState.keys.held[key] != 0;
}
bool IO_Key_Pressed(int32_t key) {
    return IO_ValidKey(key) && g_IOState.keys.pressed[key] != 0;
}
bool IO_Key_Released(int32_t key) {
    return IO_ValidKey(key) && g_IOState.keys.released[key] != 0;
}
bool IO_AnyKey_Held() {
    return g_IOState.anyKeyHeld != 0;
}
bool IO_AnyKey_Pressed() {
    return g_IOState.anyKeyPressed != 0;
}
bool IO_AnyKey_Released() {
    return g_IOState.anyKeyReleased != 0;
}
bool IO_Button_Down(int32_t button, int32_t device) {
    return ButtonFlag(&IOButtonFlags::held, button, device);
}
bool IO_Button_Pressed(int32_t button, int32_t device) {
    return ButtonFlag(&IOButtonFlags::pressed, button, device);
}
bool IO_Button_Released(int32_t button, int32_t device) {
    return ButtonFlag(&IOButtonFlags::released, button, device);
}
bool IO_Wheel_Up(int32_t device) {
    return IO_ValidDevice(device) && g_IOState.wheelUp[device] != 0;
}
bool IO_Wheel_Down(int32_t device) {
    return IO_ValidDevice(device) && g_IOState.wheelDown[device] != 0;
}
int32_t IO_GetKey() {
    return g_IOState.key;
}
int32_t IO_GetLastKey() {
    return g_IOState.lastKey;
}
uint32_t IO_GetLastChar() {
    return g_IOState.lastChar;
}
int32_t IO_GetMouseButton(int32_t device) {
    return IO_ValidDevice(device) ? g_IOState.mouseButton[device] : 0;
}
int32_t IO_GetMouseLastButton(int32_t device) {
    return IO_ValidDevice(device) ? g_IOState.mouseLastButton[device] : 0;
}
int32_t IO_GetDeviceX(int32_t device) {
    return IO_ValidDevice(device) ? g_IOState.deviceX[device] : 0;
}
int32_t IO_GetDeviceY(int32_t device) {
    return IO_ValidDevice(device) ? g_IOState.deviceY[device] : 0;
}

void IO_SetKey(int32_t value) {
    // The cast turns a negative value into a huge one, so a single comparison rejects both ends:
    // -1 becomes 4294967295 and is ignored.
    if (static_cast<uint32_t>(value) < IO_KEY_COUNT) g_IOState.key = value;
}
void IO_SetLastKey(int32_t value) {
    g_IOState.lastKey = value;
    g_IOPending.lastKey = value;
    g_IOPending.key = 0;
}
void IO_SetLastChar(uint8_t byte) {
    // The byte as it stands (0..255): a byte past ASCII sign-extended would be no code point at all.
    g_IOState.lastChar = byte;
    g_IOPending.lastChar = byte;
}
void IO_SetMouseButton(int32_t value, int32_t device) {
    // 0 is not a valid button, so this cannot reset the value to none; IO_Mouse_ClearDevice does
    // that.
    if (IO_ValidButton(value) && IO_ValidDevice(device)) g_IOState.mouseButton[device] = value;
}
void IO_SetMouseLastButton(int32_t value, int32_t device) {
    if (IO_ValidButton(value) && IO_ValidDevice(device)) g_IOState.mouseLastButton[device] = value;
}

int32_t IO_KeyMap_Get(int32_t key) {
    // One lookup, with no chaining: after mapping 65 to 66 and 66 to 67, key 65 still gives 66.
    return IO_ValidKey(key) ? g_IOKeyMap[key] : key;
}
void IO_KeyMap_Set(int32_t key, int32_t value) {
    if (IO_ValidKey(key)) g_IOKeyMap[key] = value;
}
void IO_KeyMap_Reset() {
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key)
        g_IOKeyMap[key] = key;
}

void IO_Clear() {
    IO_ClearKeyboard();
    // IO_ClearKeyboard leaves the keyboard string alone, so it needs its own call.
    IO_SetKeyboardString(nullptr);
    IO_Mouse_ClearDevice(0);
}

void IO_ClearKeyboard() {
    IOCurrentState& state = g_IOState;
    IOPendingState& pending = g_IOPending;
    state.key = state.lastKey = 0;
    state.lastChar = 0;
    state.anyKeyHeld = state.anyKeyPressed = state.anyKeyReleased = 0;
    pending.key = pending.lastKey = 0;
    pending.lastChar = 0;
    // Wipes the held, pressed and released arrays together; the key map is separate and keeps its
    // mappings.
    std::memset(&state.keys, 0, sizeof state.keys);
    std::memset(&pending.keys, 0, sizeof pending.keys);
}

void IO_Key_Clear(int32_t key) {
    if (!IO_ValidKey(key)) return;
    // Key, last key and the any-key flags are not recomputed, so IO_AnyKey_Held can still answer
    // true after the only held key is cleared.
    for (IOKeyFlags* flags : {&g_IOState.keys, &g_IOPending.keys}) {
        flags->held[key] = 0;
        flags->pressed[key] = 0;
        flags->released[key] = 0;
    }
}

void IO_Button_Clear(int32_t button, int32_t device) {
    if (!IO_ValidButton(button) || !IO_ValidDevice(device)) return;
    ClearButtonFlags(g_IOState.buttons[device], button - 1);
    // The pending state has a single set of button flags, belonging to device 0; going on for
    // another device would erase the main mouse's input.
    if (device != 0) return;
    ClearButtonFlags(g_IOPending.buttons, button - 1);
    g_IOPending.quickButtons[button - 1] = 0;
}

void IO_Mouse_ClearDevice(int32_t device) {
    if (!IO_ValidDevice(device)) return;
    IOCurrentState& state = g_IOState;
    state.mouseButton[device] = 0;
    state.mouseLastButton[device] = 0;
    // The size is that of one device's element, so the other devices keep their flags.
    std::memset(&state.buttons[device], 0, sizeof state.buttons[device]);
    state.wheelUp[device] = state.wheelDown[device] = 0;
    if (device != 0) return;
    // The position stays: it is where the mouse is, not something that happened.
    IOPendingState& pending = g_IOPending;
    pending.button = pending.lastButton = 0;
    std::memset(&pending.buttons, 0, sizeof pending.buttons);
    std::memset(pending.quickButtons, 0, sizeof pending.quickButtons);
    pending.wheelUp = pending.wheelDown = 0;
}
