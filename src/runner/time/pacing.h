// The frame's pacing: how long to wait before the next step, and whether the display's own refresh
// does the waiting instead.
#pragma once

#include <cstdint>

struct PacingPlan {
    int32_t swapInterval;
    int64_t budget; // microseconds to wait, 0..1,000,000
};

// The plan for a frame at rate frames per second that has used `used` microseconds since its step
// began. The budget is 1,000,000 / rate less what was used, held to 0..1,000,000 (computed in single
// precision), or 0 when the game clock is stopped. The swap interval is 1 with vsync, else 0, unless
// an alternate timing method is set (then swapInterval is -1: left as it is). With the vsync rule on,
// when refresh / rate lies within 0.1 of a whole number n below 5 (n the nearest, halves down), the
// swap interval becomes the larger of it and n and nothing is slept.
PacingPlan Run_PlanPacing(int32_t rate, int64_t used, bool clockStopped, bool vsyncRule, bool vsync,
                          float refreshRate, bool alternateTiming);

// Deletes the objects of the deferred-delete lists, in list order, within the budget: the clock is read
// after every 8th deletion and the drain stops once more than the budget has passed. Answers what is
// left of the budget (never negative).
int64_t Run_DrainDeferredDeletes(int64_t budget);
