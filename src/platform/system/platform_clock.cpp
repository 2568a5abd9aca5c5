/*
 * Reads the time and sets wait deadlines on the same monotonic clock, so changes to the wall clock
 * affect neither.
 */
#include "platform/system/platform_clock.h"

#include <time.h>

#include <cerrno>

int64_t PlatformClock_Microseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void PlatformClock_Wait(int64_t microseconds) {
    if (microseconds <= 0) return;
    // An absolute deadline lets a wait interrupted by a signal resume without drifting.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(microseconds / 1000000);
    deadline.tv_nsec += static_cast<long>(microseconds % 1000000) * 1000;
    // Both parts are under a second, so one carry is enough: 1.7 s plus 500000 microseconds gives
    // 1 s and 1200000000 ns, then 2 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
