#include "base/time/game_clock.h"

#include "base/numbers/math_util.h"
#include "base/time/timing.h"

// All zero is the state a reset with no speed set leaves.
GameClock g_GameClock;

double GameClock_GetFps() {
    if (g_GameClock.speed > 0) return g_GameClock.speed;
    if (g_GameClock.lastFrameTime < 1) return 30.0;
    return 1000000.0 / static_cast<double>(g_GameClock.lastFrameTime);
}

void GameClock_SetFps(double fps) {
    g_GameClock.speed = fps;
    g_GameClock.elapsed = 0;
    g_GameClock.lastTick = fps > 0 ? Timing_GetMicroseconds() : 0;
    g_GameClock.lastFrameTime = 0;
}

void GameClock_Reset() {
    GameClock_SetFps(g_GameClock.speed);
}

void GameClock_Advance() {
    int64_t tick;
    if (g_GameClock.speed > 0) {
        // A tiny speed gives a period beyond 64 bits; it is held at the end of the range.
        const int64_t period = Math_DoubleToInt64(1000000.0 / g_GameClock.speed);
        tick = Math_AddSaturated(g_GameClock.lastTick, period);
    } else {
        tick = Timing_GetMicroseconds();
    }
    g_GameClock.lastFrameTime = tick - g_GameClock.lastTick;
    g_GameClock.lastTick = tick;
    g_GameClock.elapsed = Math_AddSaturated(g_GameClock.elapsed, g_GameClock.lastFrameTime);
}
