/*
 * Keeps at most one timer period in force and ties the sleep margin to it, remembering the earlier
 * margin for the undo.
 */
#include "runner/time/scheduler_resolution.h"

#include <algorithm>
#include <cstdint>

#include "base/console/console.h"
#include "base/time/timing.h"
#include "platform/system/platform_timer.h"

namespace {

bool g_resolutionSet = false;
int g_period = 0;
int32_t g_marginBefore = 0;

} // namespace

void Runner_SetSchedulerResolution(int milliseconds) {
    // Undoing comes first, so that the margin saved further down is the original one and not one
    // lowered by the previous period.
    if (g_resolutionSet) {
        PlatformTimer_EndPeriod(g_period);
        DebugConsole().Output("Unsetting previous scheduler resolution of %d\n", g_period);
        g_resolutionSet = false;
        g_SleepMargin = g_marginBefore;
    }
    if (milliseconds < 1) return;
    int minimum = 0;
    int maximum = 0;
    PlatformTimer_GetCaps(&minimum, &maximum);
    // With a supported range of 1 to 15, a request of 20 gives 15.
    const int period = std::max(minimum, std::min(milliseconds, maximum));
    // On failure nothing is recorded, so no later call ends a period that did not begin.
    if (!PlatformTimer_BeginPeriod(period)) return;
    g_period = period;
    g_resolutionSet = true;
    DebugConsole().Output("Setting scheduler resolution to %d\n", period);
    g_marginBefore = g_SleepMargin;
    // Compared unsigned, as the margin is a count of milliseconds: a negative margin is taken as huge.
    if (static_cast<uint32_t>(g_SleepMargin) > static_cast<uint32_t>(period)) g_SleepMargin = period;
}

int Runner_GetSchedulerResolution() {
    return g_resolutionSet ? g_period : -1;
}
