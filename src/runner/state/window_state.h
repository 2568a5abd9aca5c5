// The main window's state: what the window procedure keeps of the window's messages, what the window
// built-ins asked for, and the records of this frame's views that map the mouse into the room.
// Process-wide, main thread only.
#pragma once

#include <cstdint>

struct PlatformWindow;

constexpr int32_t WINDOW_VIEW_RECORD_COUNT = 32;
constexpr int32_t WINDOW_MONITOR_MAX = 16;

// One view as this frame draws it: the area of the room it shows and the port it is drawn to.
struct ViewMouseRecord {
    bool used;
    float viewX, viewY, viewWidth, viewHeight;
    float portX, portY, portWidth, portHeight;
    float angle; // degrees
    int32_t surfaceId;
    int32_t cameraId;
};

struct WindowMonitor {
    int32_t left, top, right, bottom;
};

struct WindowState {
    PlatformWindow* handle = nullptr; // null before creation and after destruction
    bool destroyed = false;

    // Sizes: the client area as the window last reported it, the window with its frame, the windowed
    // size remembered while full screen, and the game's base size from its header.
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t windowWidth = 0, windowHeight = 0;
    int32_t windowedWidth = 0, windowedHeight = 0;
    int32_t baseWidth = 0, baseHeight = 0;

    bool focus = false;
    bool sizing = false;
    bool lastSizeFullscreen = false; // the full-screen state seen by the last size message
    int32_t captureCount = 0;

    bool fullscreen = false; // requested; applied when the change countdown runs out
    int32_t savedWidth = 0, savedHeight = 0;
    // Frames until a pending size or full-screen change is applied (the frame counts it down).
    int32_t changeCountdown = 0;
    int32_t requestedWidth = -1, requestedHeight = -1; // window_set_size; -1 none
    int32_t pendingWidth = 0, pendingHeight = 0;       // the client size a resize left for the graphics
    bool resized = false;
    bool changed = false;

    int32_t cursor = 0;
    char* caption = nullptr; // memory-manager copy
    uint32_t colour = 0xFF000000;
    int32_t minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;
    int32_t gameWidth = 640, gameHeight = 480;

    ViewMouseRecord views[WINDOW_VIEW_RECORD_COUNT] = {};
    int32_t usedViewCount = 0;
    float portScaleX = 1, portScaleY = 1;

    WindowMonitor monitors[WINDOW_MONITOR_MAX] = {};
    int32_t monitorCount = 0;
    int32_t primaryMonitor = 0;
};

extern WindowState g_Window;

// Module initialisation: every view record free (none counted) and the port scale 1 x 1.
void Window_InitModule();

// Plain reads for the graphics and the debugger.
bool Window_GetFullscreen();
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
uint32_t Window_GetColour();
int32_t Window_GetGameWidth();
int32_t Window_GetGameHeight();
