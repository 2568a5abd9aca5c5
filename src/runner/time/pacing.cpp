/*
 * Turns the frame rate and the time already used into a wait and a swap interval, and spends such
 * a wait on freeing queued objects.
 */
#include "runner/time/pacing.h"

#include "base/memory/deferred_delete.h"
#include "runner/time/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t kSecond = 1000000;
constexpr int32_t kClockReadEvery = 8;
} // namespace

PacingPlan Run_PlanPacing(int32_t rate, int64_t used, bool clockStopped, bool vsyncRule, bool vsync,
                          float refreshRate, bool alternateTiming) {
    PacingPlan plan{-1, 0};
    if (!clockStopped && rate > 0) {
        // The division is whole: rate 60 gives 16666, so 4000 used leaves 12666, and an overrun
        // gives 0.
        const double left = std::max(0.0, static_cast<double>(kSecond / rate - used));
        const float wait =
            std::min(static_cast<float>(static_cast<int64_t>(left)), static_cast<float>(kSecond));
        plan.budget = static_cast<int64_t>(wait);
    }
    if (alternateTiming) return plan;
    plan.swapInterval = vsync ? 1 : 0;
    if (!vsyncRule || rate <= 0) return plan;
    const float ratio = refreshRate / static_cast<float>(rate);
    float whole = std::floor(ratio);
    if (ratio - whole > 0.5f) whole += 1;
    // 120 Hz at rate 60 gives exactly 2, so the display does the waiting; 144 Hz gives 2.4, too
    // far from 2, and the budget stays.
    if (std::fabs(ratio - whole) < 0.1f && whole < 5) {
        plan.swapInterval = std::max(plan.swapInterval, static_cast<int32_t>(whole));
        plan.budget = 0;
    }
    return plan;
}

int64_t Run_DrainDeferredDeletes(int64_t budget) {
    const FrameClock& clock = Run_Clock();
    const int64_t start = clock.now();
    int32_t deleted = 0;
    for (DeferredDeleteObject*& head : g_DeferredDeleteLists) {
        while (head != nullptr) {
            DeferredDeleteObject* object = head;
            // The list moves on before the delete, so its head does not point at a freed object.
            head = object->deferredNext;
            if (head != nullptr) head->deferredPrevious = nullptr;
            delete object;
            if (++deleted % kClockReadEvery == 0 && clock.now() - start > budget) return 0;
        }
    }
    return std::max<int64_t>(0, budget - (clock.now() - start));
}
