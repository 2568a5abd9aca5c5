#include "platform/system/platform_timer.h"

#include <sys/prctl.h>

namespace {

constexpr int kMinimumPeriod = 1;
constexpr int kMaximumPeriod = 1000000;

// The slack before the first period began, and how many periods are open.
unsigned long g_savedSlack = 0;
int g_openPeriods = 0;

} // namespace

void PlatformTimer_GetCaps(int* minimumPeriod, int* maximumPeriod) {
    *minimumPeriod = kMinimumPeriod;
    *maximumPeriod = kMaximumPeriod;
}

bool PlatformTimer_BeginPeriod(int milliseconds) {
    if (milliseconds < kMinimumPeriod || milliseconds > kMaximumPeriod) return false;
    if (g_openPeriods == 0) {
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        if (slack < 0) return false;
        // 1 ns is the smallest slack; 0 would mean "back to the default".
        if (prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) != 0) return false;
        g_savedSlack = static_cast<unsigned long>(slack);
    }
    ++g_openPeriods;
    return true;
}

void PlatformTimer_EndPeriod(int milliseconds) {
    if (milliseconds < kMinimumPeriod || milliseconds > kMaximumPeriod || g_openPeriods == 0) return;
    if (--g_openPeriods == 0) prctl(PR_SET_TIMERSLACK, g_savedSlack, 0, 0, 0);
}
