// The period of the Ogg layer's threads: a pass every 16 ms, or as long as a pass takes when that is
// longer (the pass's own time is taken off the sleep, in whole milliseconds).
#pragma once

#include "base/threads/thread.h"
#include "base/time/timing.h"

#include <cstdint>

// Runs pass() until it answers true.
template <typename Pass> void Ogg_RunPasses(Pass pass) {
    constexpr int64_t kPeriodMs = 16;
    for (;;) {
        const int64_t began = Timing_GetMicroseconds();
        if (pass()) return;
        const int64_t rest = kPeriodMs - (Timing_GetMicroseconds() - began) / 1000;
        if (rest > 0) Thread_Sleep(static_cast<int>(rest));
    }
}
