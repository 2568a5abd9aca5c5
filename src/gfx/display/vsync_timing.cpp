/*
 * Sleeps through most of the time left in a frame, then waits for the vertical blank and times
 * that wait. The wait lengths go into a ring whose count of long ones can switch the state to
 * sleep timing. Both time stamp and error survive in the caller's state, so each call builds on
 * the one before.
 */
#include "gfx/display/vsync_timing.h"

#include "base/console/console.h"

#include <algorithm>

namespace {

constexpr int kRing = 60;
constexpr int kOutOfBoundsLimit = 9;
constexpr int64_t kWakeBefore = 1500;
constexpr int64_t kLongestSleep = 1000000;

// Measures one wait into the ring; false when the display cannot be waited on.
bool MeasureWait(VsyncTimingState* state, float period, const VsyncEnvironment& env) {
    const int64_t before = env.now(env.user);
    if (!env.waitForVBlank(env.user)) {
        DebugConsole().Output(
            "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        state->sleepTiming = true;
        ++state->waitCount;
        GR_D3D_ResetVsyncRing(state);
        return false;
    }
    const int64_t waited = env.now(env.user) - before;
    const float longWait = 1.1f * period;
    state->waits[state->writeIndex] = waited;
    state->writeIndex = (state->writeIndex + 1) % kRing;
    // The ring is full once the write index catches the trailing one: the oldest wait leaves the
    // count before its slot is overwritten.
    if (state->writeIndex == state->trailingIndex) {
        if (static_cast<float>(state->waits[state->trailingIndex]) > longWait && state->outOfBounds > 0)
            --state->outOfBounds;
        state->trailingIndex = (state->trailingIndex + 1) % kRing;
    }
    if (static_cast<float>(waited) > longWait) ++state->outOfBounds;
    if (state->outOfBounds > kOutOfBoundsLimit) {
        DebugConsole().Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
        state->sleepTiming = true;
        GR_D3D_ResetVsyncRing(state);
    }
    ++state->waitCount;
    return true;
}

} // namespace

void GR_D3D_ResetVsyncRing(VsyncTimingState* state) {
    state->outOfBounds = 0;
    state->writeIndex = state->trailingIndex = 0;
}

bool GR_D3D_WaitVsyncWith(VsyncTimingState* state, const VsyncInputs& inputs, const VsyncEnvironment& env) {
    const float period = 1000000.0f / (inputs.refreshRate > 0.0f ? inputs.refreshRate : 60.0f);
    const int64_t frame =
        static_cast<int64_t>(1000000.0 / (inputs.targetFrameRate > 0 ? inputs.targetFrameRate : 60));
    const int64_t previous = state->lastFrameEnd;
    const int64_t now = env.now(env.user);
    if (state->lastFrameEnd == -1) state->lastFrameEnd = now;
    bool unreliable = false;
    // The frame of a display reset skips the wait but still stamps its end below.
    if (inputs.resetCountdown == 1) {
        unreliable = false;
    } else if (inputs.swapInterval < 1) {
        unreliable = true;
    } else if (now - state->lastFrameEnd - state->error >= frame) {
        ++state->waitCount;
        unreliable = true;
    } else {
        // With a 16666 µs frame, 4000 µs already used and no error, the sleep is 16666 - 1500 -
        // 4000 = 11166 µs; the vertical blank covers the rest.
        const int64_t budget = std::clamp<int64_t>(
            frame - kWakeBefore - (now - state->lastFrameEnd) + state->error, 0, kLongestSleep);
        env.sleep(env.user, budget);
        MeasureWait(state, period, env);
    }
    state->lastFrameEnd = env.now(env.user);
    if (previous != -1) {
        const int64_t limit = static_cast<int64_t>(period);
        // Positive when the frame ended early, which lengthens the next sleep. A 16666 µs frame
        // that took 17000 µs gives -334, so the next sleep is 334 µs shorter.
        state->error =
            std::clamp<int64_t>(previous + state->error - state->lastFrameEnd + frame, -limit, limit);
    }
    return unreliable;
}
