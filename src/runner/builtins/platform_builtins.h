// The platform, display and application built-ins: what the platform is, the locale, the machine
// information map, the GUI layer's size and scaling, the application surface switches and the
// built-ins of other platforms' features, which accept their arguments and do nothing here. Also the
// clipboard and the two native handles (window_handle, window_device), and the platform's read-only
// built-in variables. Main thread only.
#pragma once

#include <cstdint>

// The GUI width and height as display_get_gui_width and _height answer them: the set size, else the
// window's client size (maximised GUI or no application surface), else the application surface's,
// divided by the scale (a scale of 0 counting as 1) and truncated.
int32_t Display_GetGuiWidth();
int32_t Display_GetGuiHeight();

// The release-mode word, false at start, which kvl_release_mode sets to (its argument < 0.5). Setting it
// passes the flag on as the choice of the checking forms of ds_grid_get, ds_grid_set and the vertex
// writers: true installs them, false their forms without argument checks, so kvl_release_mode(true)
// switches release mode on and kvl_release_mode(false) off again.
void Runner_SetReleaseMode(bool flag);
bool Runner_IsReleaseMode();

// The main window has the keyboard focus.
bool Window_HasFocus();

void Platform_InitFunctions();
void Clipboard_InitFunctions();
// os_type, os_device, os_version, os_browser, browser_width and browser_height.
void OS_RegisterVariables();
