// Reading, setting and clearing the input state (input_state.h). Every operation checks its key
// (0..255), button (1..5) and device (0..9): reads answer 0 outside them, writes and clears ignore
// them.
#pragma once

#include <cstdint>

bool IO_Key_Down(int32_t key);
bool IO_Key_Pressed(int32_t key);
bool IO_Key_Released(int32_t key);
bool IO_AnyKey_Held();
bool IO_AnyKey_Pressed();
bool IO_AnyKey_Released();
bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
bool IO_Wheel_Up(int32_t device);
bool IO_Wheel_Down(int32_t device);
int32_t IO_GetKey();
int32_t IO_GetLastKey();
uint32_t IO_GetLastChar();
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
// The device's position in window client pixels.
int32_t IO_GetDeviceX(int32_t device);
int32_t IO_GetDeviceY(int32_t device);

// The current keyboard key, for a value that taken as unsigned is at most 255 (else the key stays);
// the pending key is left, so the next step brings back the key of the messages.
void IO_SetKey(int32_t value);
// The current and pending last key; the pending keyboard key becomes 0.
void IO_SetLastKey(int32_t value);
// The current and pending last character: the byte's code point (0..255).
void IO_SetLastChar(uint8_t byte);
// The current value only, for a value 1..5 and a device 0..9.
void IO_SetMouseButton(int32_t value, int32_t device);
void IO_SetMouseLastButton(int32_t value, int32_t device);

// The key map: the key number that messages of a key are taken as. A key outside 0..255 maps to
// itself.
int32_t IO_KeyMap_Get(int32_t key);
void IO_KeyMap_Set(int32_t key, int32_t value);
void IO_KeyMap_Reset();

// Keyboard, keyboard string and mouse device 0, current and pending.
void IO_Clear();
// Keyboard key, last key, last character, the any-key flags and every key flag, current and pending;
// not the keyboard string.
void IO_ClearKeyboard();
// One key's flags, current and pending.
void IO_Key_Clear(int32_t key);
// One button's flags; for device 0 also its pending flags.
void IO_Button_Clear(int32_t button, int32_t device);
// The device's button, last button, button flags and wheel flags; for device 0 also every pending
// mouse item.
void IO_Mouse_ClearDevice(int32_t device);
