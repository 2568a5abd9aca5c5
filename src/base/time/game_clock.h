// The game clock: turns the game's speed in frames per second into the per-frame times used for
// pacing and for time-based animation. One process-wide instance, main thread only.
#pragma once

#include <cstdint>

struct GameClock {
    int64_t elapsed = 0;       // µs of game time accumulated
    int64_t lastTick = 0;      // the clock's time of the last frame, µs
    double speed = 0.0;        // frames per second set by the game; 0 or less follows real time
    int64_t lastFrameTime = 0; // µs between the last two ticks
};

extern GameClock g_GameClock;

// The set speed; else the rate of the last measured frame; 30 before any frame was measured.
double GameClock_GetFps();
// Sets the speed and restarts the clock (elapsed 0, last tick now when a speed is set, else 0).
void GameClock_SetFps(double fps);
// Restarts the clock with the current speed.
void GameClock_Reset();
// Once per frame: with a speed, the tick moves on by exactly one frame period whatever the frame
// really took; without, it moves to the current time.
void GameClock_Advance();
