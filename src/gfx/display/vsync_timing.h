// The vertical-blank timing of the present: the frame sleeps until 1.5 ms before its expected end, then
// waits for the vertical blank, measuring the wait. A ring of the last 60 waits counts those longer than
// 1.1 refresh periods; ten of them switch the presentation to sleep-based timing, as does a display that
// cannot be waited on. The timing error between frames is carried over, limited to one refresh period.
// Pure logic over an injected clock, sleep and wait, so it can be driven by a test.
#pragma once

#include <cstdint>

struct VsyncTimingState {
    int64_t lastFrameEnd = -1; // µs
    int64_t error = 0;         // µs carried from frame to frame
    int64_t waits[60] = {};    // µs of the last vblank waits
    int writeIndex = 0, trailingIndex = 0;
    int outOfBounds = 0; // waits in the ring longer than 1.1 refresh periods
    bool sleepTiming = false;
    int64_t waitCount = 0;
};

struct VsyncInputs {
    float refreshRate;   // Hz
    int targetFrameRate; // frames per second the game runs at
    int swapInterval;    // of the frame pacing: whole refreshes per frame, 0 for none
    int resetCountdown;  // frames until a display reset; 1 means this frame
};

struct VsyncEnvironment {
    int64_t (*now)(void* user);                // µs
    void (*sleep)(void* user, int64_t micros); // uses the budget: deferred work, then sleep
    // Waits for the next vertical blank of the window's display; false when there is none to wait on.
    bool (*waitForVBlank)(void* user);
    void* user;
};

// One frame's wait. True when the caller must not rely on it (no wait was made: no swap interval, or the
// frame is already late); false after a wait (or a failed one), and on the frame of a display reset.
bool GR_D3D_WaitVsyncWith(VsyncTimingState* state, const VsyncInputs& inputs, const VsyncEnvironment& env);
// Forgets the ring: count and both indices back to 0.
void GR_D3D_ResetVsyncRing(VsyncTimingState* state);
