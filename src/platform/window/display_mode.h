// The display the main window is on, as the presentation needs it: its refresh rate, which display it
// is (to notice a move to another one) and its desktop size; and the pointer's desktop position.
#pragma once

struct PlatformWindow;

// The current display mode's refresh rate in Hz; 0 when the display does not say.
float PlatformDisplay_RefreshRate(const PlatformWindow* window);
// The window system's index of the display holding the window; -1 when unknown.
int PlatformDisplay_OfWindow(const PlatformWindow* window);
// The size of that display's desktop; false (outputs untouched) when unknown.
bool PlatformDisplay_DesktopSize(const PlatformWindow* window, int* width, int* height);

// The pointer on the desktop, and moving it there.
void PlatformMouse_GetDesktopPosition(int* x, int* y);
void PlatformMouse_SetDesktopPosition(int x, int y);
