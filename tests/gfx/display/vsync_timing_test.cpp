// The vertical-blank timing on an injected clock: sleeps and waits only move the clock.
#include "gfx/display/vsync_timing.h"

#include "base/console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

struct FakeDisplay {
    int64_t clock = 1000000;
    std::vector<int64_t> sleeps;
    std::deque<int64_t> waits; // each vblank wait's length; 8000 when none is queued
    bool hasDisplay = true;
    int waited = 0;
};

VsyncEnvironment Environment(FakeDisplay* display) {
    return {[](void* user) { return static_cast<FakeDisplay*>(user)->clock; },
            [](void* user, int64_t micros) {
                auto* d = static_cast<FakeDisplay*>(user);
                d->sleeps.push_back(micros);
                d->clock += micros;
            },
            [](void* user) {
                auto* d = static_cast<FakeDisplay*>(user);
                if (!d->hasDisplay) return false;
                ++d->waited;
                int64_t wait = 8000;
                if (!d->waits.empty()) wait = d->waits.front(), d->waits.pop_front();
                d->clock += wait;
                return true;
            },
            display};
}

// 60 Hz display, game at 60 frames per second, swap interval 1: P = 16666.67 us, F = 16666 us.
constexpr VsyncInputs kInputs{60.0f, 60, 1, 0};

class VsyncTimingTest : public ::testing::Test {
  protected:
    bool Frame(const VsyncInputs& inputs = kInputs) {
        return GR_D3D_WaitVsyncWith(&state, inputs, Environment(&display));
    }
    // Frames of a game at 30 frames per second, so every one has time to sleep and wait.
    std::string Logged(int frames, int64_t wait) {
        DebugConsole().SetAvailable(true);
        testing::internal::CaptureStdout();
        for (int i = 0; i < frames; ++i) {
            display.waits.push_back(wait);
            Frame({60.0f, 30, 1, 0});
        }
        const std::string out = testing::internal::GetCapturedStdout();
        DebugConsole().SetAvailable(false);
        return out;
    }
    VsyncTimingState state;
    FakeDisplay display;
};

TEST_F(VsyncTimingTest, TheFrameSleepsToShortlyBeforeItsEndThenWaits) {
    EXPECT_FALSE(Frame());
    ASSERT_EQ(display.sleeps.size(), 1u);
    EXPECT_EQ(display.sleeps[0], 16666 - 1500);
    EXPECT_EQ(display.waited, 1);
    EXPECT_EQ(state.waits[0], 8000);
    EXPECT_EQ(state.waitCount, 1);
    // The next frame took F + 8000 - 1500 in all: the error carried over shortens the next sleep.
    display.clock += 1000;
    EXPECT_FALSE(Frame());
    EXPECT_GE(state.error, -16666);
    EXPECT_LE(state.error, 16666);
}

TEST_F(VsyncTimingTest, TheWaitCountGoesOnPastTheIntRange) {
    state.waitCount = INT32_MAX;
    Frame();
    EXPECT_EQ(state.waitCount, int64_t{INT32_MAX} + 1);
}

TEST_F(VsyncTimingTest, NoWaitWithoutASwapIntervalForALateFrameOrOnAReset) {
    Frame();
    EXPECT_TRUE(Frame({60.0f, 60, 0, 0})) << "no swap interval";
    display.clock += 40000;
    EXPECT_TRUE(Frame()) << "the frame is already late";
    EXPECT_FALSE(Frame({60.0f, 60, 1, 1})) << "the display reset frame";
    EXPECT_EQ(display.waited, 1);
    EXPECT_EQ(state.waitCount, 2) << "the late frame counts as a wait";
}

// Ten waits longer than 1.1 refresh periods among the last 60 switch to sleep timing; nine do not, and
// long waits that have left the ring no longer count.
TEST_F(VsyncTimingTest, TenLongWaitsInTheRingSwitchToSleepTiming) {
    EXPECT_EQ(Logged(9, 19000), "");
    EXPECT_FALSE(state.sleepTiming);
    EXPECT_EQ(state.outOfBounds, 9);
    EXPECT_EQ(Logged(60, 8000), "") << "the nine leave the ring";
    EXPECT_EQ(state.outOfBounds, 0);
    EXPECT_EQ(Logged(9, 19000), "");
    EXPECT_EQ(Logged(1, 19000), "Vsync wait times out of bounds - reverting to sleep based timing\n");
    EXPECT_TRUE(state.sleepTiming);
    EXPECT_EQ(state.outOfBounds, 0);
    EXPECT_EQ(state.writeIndex, 0);
}

TEST_F(VsyncTimingTest, ADisplayThatCannotBeWaitedOnSwitchesToSleepTiming) {
    display.hasDisplay = false;
    EXPECT_EQ(Logged(1, 8000),
              "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    EXPECT_TRUE(state.sleepTiming);
    EXPECT_EQ(state.waitCount, 1);
}

TEST_F(VsyncTimingTest, TheCarriedErrorStaysWithinOneRefreshPeriod) {
    const VsyncInputs instant{60.0f, 60, 0, 0}; // no sleep and no wait: frames take no time
    Frame(instant);
    Frame(instant);
    EXPECT_EQ(state.error, 16666);
    Frame(instant);
    EXPECT_EQ(state.error, 16666) << "limited to one refresh period";
    display.clock += 100000; // a very slow frame
    Frame(instant);
    EXPECT_EQ(state.error, -16666);
}

} // namespace
