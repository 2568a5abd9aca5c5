/*
 * Keeps one replaceable clock and sleep pair; a null entry falls back by itself, leaving both
 * callable.
 */
#include "runner/time/frame_clock.h"

#include "base/time/timing.h"

namespace {
FrameClock s_clock = {Timing_GetMicroseconds, Timing_Sleep};
} // namespace

void Run_SetClock(const FrameClock& clock) {
    s_clock.now = clock.now != nullptr ? clock.now : Timing_GetMicroseconds;
    s_clock.sleep = clock.sleep != nullptr ? clock.sleep : Timing_Sleep;
}

const FrameClock& Run_Clock() {
    return s_clock;
}
