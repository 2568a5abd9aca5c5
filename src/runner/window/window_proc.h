// The main window's procedure: turns the window's messages into input for the input state, reports
// focus, activation and size changes to the frame and the graphics, and ends the game when the window
// is closed. It only sets flags and pending state; the frame reads them at its next step. Main thread
// only, inside the message pumps.
#pragma once

#include "input/touch_points.h"

struct WindowEvent;

// Handles one message:
// - keys: the input's key handlers with the modifiers held (shift 1, alt 2, control 4); Control and
//   Alt also as their side key (0xA2/0xA3, 0xA4/0xA5). Backspace, Tab, Return and Escape also type
//   their character (8, 9, 13, 27), as the window system's character messages do. Alt+F4 is not input:
//   it closes the window. Alt+Return toggles full screen when the options allow it (bit 9).
// - text: each code point of the UTF-8 text is typed.
// - mouse: moves, buttons 1..5 (the pointer is captured while any button is held) and the wheel.
// - focus gained or lost: the keyboard and mouse device 0 are cleared and the focus flag follows; a
//   window that loses the focus registers the pause event and, full screen, is minimised; one that
//   gains it is restored, and the display is reset when full screen was asked for but not in force.
// - resized: the pending size for the graphics and a display change in 10 frames (not while full
//   screen). While a change counts down a resize is a sizing operation going on (the user drags the
//   frame): the sizing flag is set and the size waits for its end (Window_EndSizing).
// - close: "###game_end###254" on the release console and the quit request.
// - pointers (fingers): the touch-point table, and for its first 10 records the input's touch devices.
void Window_Proc(const WindowEvent& event);

// The end of a sizing operation, when one runs (the frame asks when a display change's countdown runs
// out): the flag clears, and the window-resized flag, the pending size (the client size, each at least
// 1) and a new countdown of 10 frames start the change again. False when none runs.
bool Window_EndSizing();

// The key handlers of the input with the modifier state of the message.
void Window_OnKeyDown(int key, int modifiers, bool repeat);
void Window_OnKeyUp(int key, int modifiers);

// The touch-point table's handling of one pointer message; a pointer that finds no free record (all
// 128 in use) is not tracked.
void Window_PointerDown(unsigned pointer, int x, int y);
void Window_PointerUpdate(unsigned pointer, int x, int y);
void Window_PointerUp(unsigned pointer, int x, int y);
