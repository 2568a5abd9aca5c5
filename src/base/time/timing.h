// The runtime's clock and its two sleeps. Every timing, pacing and profiling value of the engine is
// in microseconds of this clock. Safe on any thread; the precise sleep is meant for the main thread.
#pragma once

#include <cstdint>

// Milliseconds of a precise sleep left to spinning instead of the timer (default 10; the command
// line, options.ini and the game's options set it).
extern int32_t g_SleepMargin;

// Marks the clock's origin; runs first in module initialisation.
void Timing_Init();
// Signed microseconds since Timing_Init.
int64_t Timing_GetMicroseconds();
// The machine clock's reading at Timing_Init, which randomize mixes into its seed.
int64_t Timing_GetStartCount();

// The main thread's message pump that the precise sleep runs while it spins; the runner installs it.
// Without one the spin only watches the clock.
using TimingMessagePump = bool (*)();
void Timing_SetMessagePump(TimingMessagePump pump);
// Pumps the main thread's messages once through the installed pump (nothing without one).
void Timing_PumpMessages();
// Sleeps for the request (nothing below 1 µs; at most 3 s). Plain: one timer wait. Precise: waits
// on the timer for the request less the sleep margin, in whole milliseconds, then spins on the
// clock, pumping the main thread's messages, until the request has passed.
void Timing_SleepMicroseconds(int64_t microseconds, bool precise);
// The part of a precise sleep of this request spent on the timer, in microseconds: the request less
// the sleep margin (a margin below 0 counts as 0) in whole milliseconds, 0 when nothing is left. Never
// longer than the request.
int64_t Timing_PreciseTimerWait(int64_t microseconds);
// The same operation under the name the frame and the background threads use.
void Timing_Sleep(int64_t microseconds, bool precise);
