// What the window built-ins do to the main window. Requests that would move or resize the window are
// ignored while it is full screen (and, for moves, in -wallpaper mode). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// The displays of the desktop as they are now, the primary one first, into the window state.
void Window_EnumerateMonitors();
// Centres the window (frame included) on the primary display.
void Window_Center();
// Moves the window so that its client area's top-left lands at (x, y) on the desktop.
void Window_SetPosition(int32_t x, int32_t y);
// Asks for a client size of w x h: nothing when either is below 1; the request is recorded, and when
// it differs from the client size now (and the window is not full screen) a countdown of at most 10
// becomes 10 (one of exactly 1 stays), the window-changed flag is set and the size is applied at once.
void Window_SetSize(int32_t width, int32_t height);
// Requests full screen on or off: nothing when it is already so; going full screen saves the back
// buffer's size as the windowed size; the change is applied when the countdown (10) runs out.
void Window_SetFullscreen(bool on);
// Replaces the caption (null counts as empty).
void Window_SetCaption(const char* caption);
// Stores the cursor value and, when it names a pointer shape and the options show the cursor, makes
// that shape current: 0 and -2 the arrow; -1 and -5 none; -3 cross; -4 I-beam; -6 to -9 the sizing
// arrows (NE-SW, N-S, NW-SE, W-E); -10 up arrow; -11 wait; -12 and -21 hand; -13 to -18 no; -19 working
// in the background; -22 move. Any other value is stored and changes nothing.
void Window_SetCursor(int32_t value);
// The window flags, passed to the window system at once (nothing without a window): shown, frame
// drawn, kept above other windows, resizable by the user.
void Window_SetVisible(bool visible);
void Window_SetShowBorder(bool show);
void Window_SetStayOnTop(bool onTop);
void Window_SetSizeable(bool sizeable);
// Back to the window the game started with: the client size of the game's header (its base size),
// then centred; both ignored while full screen.
void Window_Default();
// Moves the pointer to the client position, only while the window has the focus.
void Window_SetMousePosition(int32_t x, int32_t y);
// After leaving full screen: a window whose client area overlaps no display is moved onto the nearest
// one (its nearest edge), keeping its size.
void Window_EnsureOnMonitor();
// For each display, in the window system's order, eight numbers: the part of the rectangle
// (x1, y1)-(x2, y2) on the display (four zeros when they do not overlap), then the display's desktop
// rectangle. Answers the number of displays.
int32_t Display_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>* numbers);
