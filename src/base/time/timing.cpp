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

void Timing_SleepMicroseconds(int64_t microseconds, bool precise) {
    if (microseconds < 1) return;
    if (microseconds > kLongestSleep) microseconds = kLongestSleep;
    if (!precise) {
        PlatformClock_Wait(microseconds);
        return;
    }
    const int64_t start = Timing_GetMicroseconds();
    const int64_t timerMilliseconds = (microseconds - static_cast<int64_t>(g_SleepMargin) * 1000) / 1000;
    if (timerMilliseconds > 0) PlatformClock_Wait(timerMilliseconds * 1000);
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
