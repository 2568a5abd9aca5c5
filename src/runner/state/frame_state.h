// The frame's own state: its clock readings, the measured rate, the presentation values it hands to
// the graphics, and the counters other subsystems read. Process-wide, main thread only.
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>

struct RunFrameState {
    int64_t lastClock = 0;   // µs, the clock's last reading
    int64_t frameStart = 0;  // µs, when the current step began
    int64_t stepStart = 0;   // µs, when the previous step began
    int32_t targetRate = 60; // frames per second of the current frame
    int32_t framesThisSecond = 0;
    int64_t secondStart = 0;
    int32_t fps = 0;           // frames counted in the last full second
    int64_t stepDelta = 0;     // µs between the starts of the last two steps
    bool frameLimiting = true; // off while a debugger holds the pacing
    bool vsync = true;
    bool sleepTimingChosen = false; // display_set_timing_method chose sleep-based timing
    int32_t swapInterval = 1;       // handed to the presentation
    CWrapCounter drawnFrames{0};    // steps that reached Scroll; 32 bits in saved games, so it wraps
};

extern RunFrameState g_RunFrame;

// Every field to its idle value, and no room action pending (the start of a run of the game).
void Run_ResetFrameState();
