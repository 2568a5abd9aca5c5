// The message handlers of the input state: the main window procedure calls them in message order,
// and they write only the pending state (input_state.h), which the next step turns into the current
// one. Key numbers are checked after the key map; buttons outside 1..5 and devices outside 0..9 are
// ignored.
#pragma once

#include <cstdint>

// A key went down. repeat: the key was already down (auto-repeat), which gives no new press. The
// modifier bits (shift 1, alt 2, control 4) are passed for the record but not used.
void IO_OnKeyDown(int32_t key, int32_t modifiers, bool repeat);
void IO_OnKeyUp(int32_t key, int32_t modifiers);
// A typed character: becomes the last character and edits the keyboard string (8 is backspace;
// other control characters below 32 leave the string alone).
void IO_OnChar(uint32_t codePoint);
// Device 0's button 1..5 went down or up at window client position x, y.
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
// The mouse moved to window client position x, y.
void IO_OnMouseMove(int32_t x, int32_t y);
// The wheel turned away from (up) or towards (down) the user. Both set *handled: the window
// procedure answers the message as handled.
void IO_OnWheelUp(int32_t delta, bool* handled);
void IO_OnWheelDown(int32_t delta, bool* handled);
// A pointer message for touch device 0..9: its position in window client pixels, and whether its
// first button is held (down and move messages) or not (up). Other devices are ignored.
void IO_OnTouchDevice(int32_t device, int32_t x, int32_t y, bool down);
