// The clock and the sleep that the frame's pacing and the sleep built-in use: the runtime's clock and
// sleeps unless replaced (tests give the frame a clock of their own). Main thread only.
#pragma once

#include <cstdint>

struct FrameClock {
    int64_t (*now)();                                  // microseconds
    void (*sleep)(int64_t microseconds, bool precise); // precise: spins out the margin pumping messages
};

// Replaces both functions; a null entry restores the runtime's own.
void Run_SetClock(const FrameClock& clock);
const FrameClock& Run_Clock();
