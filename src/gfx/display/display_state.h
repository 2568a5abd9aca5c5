// Inside the display code only: the device frame's module state and the frame link with its defaults.
#pragma once

#include "gfx/display/device_frame.h"
#include "gfx/display/vsync_timing.h"

struct DisplayState {
    PlatformWindow* window = nullptr;
    uint32_t flags = 0;
    int windowWidth = 640, windowHeight = 480;
    int backBufferWidth = 640, backBufferHeight = 480;
    int frameTargetWidth = 0, frameTargetHeight = 0; // 0 until set
    int baseWidth = 640, baseHeight = 480;           // the windowed base size
    int displayWidth = 0, displayHeight = 0;
    bool fullScreenWanted = false, fullScreenAchieved = false;
    bool vsync = false;
    int msaaLevel = 0;
    bool interpolate = false;
    int pendingWidth = -1, pendingHeight = -1;
    int storedWidth = -1, storedHeight = -1; // the windowed size asked for when starting in full screen
    float refreshRate = 60.0f;
    VsyncTimingState vsyncTiming;
    int lastDisplay = -1;
    bool frameBegun = false;
    int64_t frameCount = 0;
    bool parity = false;
    bool presenting = false;
    bool showAtPresent = false; // the window is shown by the first present after the start
    bool frameInWindow = false; // this frame draws straight into the window frame
    bool screenRead = false;    // the game has read the frame back: frames keep the frame target
    int64_t lastVsyncWait = 0, lastPresentTime = 0;
};

extern DisplayState g_Display;

const DisplayFrameLink& Display_Link();
// The frame target made anew at the frame-target size.
void Display_RecreateFrameTarget();
// The window frame (the swap chain) at the window's size, and the window state that follows it.
void Display_ResizeSwapChain(int width, int height);
