// Creating, showing and destroying the main window.
#pragma once

#include <cstdint>

// The game size fitted into a screen of screenWidth x screenHeight with a frame of frameHeight
// (title bar and borders; 0 without a frame): a width above the screen's becomes the screen's, the
// height scaled by the same single-precision ratio when keepAspect; then a height above the screen's
// less the frame becomes that, the width scaled likewise. Scaled values are truncated.
void Window_FitToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight,
                        int32_t frameHeight, bool keepAspect);

// Creates the main window for a game of width x height with the general header's window flags:
// fitted into the primary display, centred on it (or, with -wallpaper, covering it without a frame),
// without a frame for window flag 0x4000, resizable for 0x40, full screen for 0x1. The caption is the
// header's display name (its game name when it has none), the pointer the arrow only with window flag
// 0x20 and the options' cursor setting, else hidden. Lines on the loader console: "AdjustWindowRectEx",
// "RegisterClassEx", "CreateWindowEx"; a window that cannot be made leaves no handle and "Failed to
// create mainwindow" (with the reason) on the release console.
void Window_CreateMain(int32_t width, int32_t height);

// Frees the caption; closes the main window when it exists: the handle is cleared and the
// window-destroyed flag set.
void Window_Destroy();

// Shows the window, brings it in front of the others and gives it the focus (the debugger's resume).
void Window_BringToFront();
