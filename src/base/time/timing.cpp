#include "base/time/timing.h"

#include "platform/system/platform_clock.h"

int32_t g_SleepMargin = 10;

namespace {

constexpr int64_t kLongestSleep = 3000000;

// The platform clock counts microseconds itself, so no frequency scaling (and no overflow of a
// scaled product after days of running) is involved.
int64_t g_startCount = 0;

TimingMessagePump g_messagePump = nullptr;

} // namespace

void Timing_SetMessagePump(TimingMessagePump pump) {
    g_messagePump = pump;
}

void Timing_PumpMessages() {
    if (g_messagePump != nullptr) g_messagePump();
}

void Timing_Init() {
    g_startCount = PlatformClock_Microseconds();
}

int64_t Timing_GetMicroseconds() {
    return PlatformClock_Microseconds() - g_startCount;
}

int64_t Timing_GetStartCount() {
    return g_startCount;
}

int64_t Timing_PreciseTimerWait(int64_t microseconds) {
    // The margin takes any int32 from scripts, the command line and the game file; one below 0 would
    // make the timer outlast the request.
    const int64_t margin = g_SleepMargin > 0 ? int64_t{g_SleepMargin} * 1000 : 0;
    const int64_t milliseconds = (microseconds - margin) / 1000;
    return milliseconds > 0 ? milliseconds * 1000 : 0;
}

void Timing_SleepMicroseconds(int64_t microseconds, bool precise) {
    if (microseconds < 1) return;
    if (microseconds > kLongestSleep) microseconds = kLongestSleep;
    if (!precise) {
        PlatformClock_Wait(microseconds);
        return;
    }
    const int64_t start = Timing_GetMicroseconds();
    const int64_t timer = Timing_PreciseTimerWait(microseconds);
    if (timer > 0) PlatformClock_Wait(timer);
    // The timer may wake late by up to a scheduler period; the margin is spun out on the clock while
    // the main thread's window keeps answering.
    for (;;) {
        if (g_messagePump != nullptr) g_messagePump();
        const int64_t now = Timing_GetMicroseconds();
        if (now < start || now >= start + microseconds) break;
    }
}

void Timing_Sleep(int64_t microseconds, bool precise) {
    Timing_SleepMicroseconds(microseconds, precise);
}
