/*
 * Checks the global game clock with a set speed, where an advance adds one fixed period, and
 * without one, where it adds the time that really passed. The tests set a speed, advance, and read
 * the fields of g_GameClock directly. Because that state is shared, the fixture sets the speed
 * back to 0 after each test.
 */
#include "base/time/game_clock.h"

#include "base/time/timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

class GameClockTest : public ::testing::Test {
  protected:
    void TearDown() override { GameClock_SetFps(0); }
};

TEST_F(GameClockTest, FpsFallsBackToThirtyThenToTheMeasuredFrame) {
    GameClock_SetFps(0);
    EXPECT_EQ(GameClock_GetFps(), 30.0);
    g_GameClock.lastFrameTime = 20000;
    // 1000000 / 20000 µs = 50 frames a second.
    EXPECT_EQ(GameClock_GetFps(), 50.0);
    GameClock_SetFps(-5);
    // A negative speed counts as none and also clears the measured 20000 µs, so the rate is 30
    // again.
    EXPECT_EQ(g_GameClock.lastTick, 0);
    EXPECT_EQ(GameClock_GetFps(), 30.0);
}

TEST_F(GameClockTest, WithASpeedEachFrameAdvancesByOnePeriodWhateverItTook) {
    Timing_Init();
    GameClock_SetFps(60);
    EXPECT_EQ(GameClock_GetFps(), 60.0);
    const int64_t start = g_GameClock.lastTick;
    GameClock_Advance();
    Timing_Sleep(30000, false);
    GameClock_Advance();
    // 1000000 / 60 is cut to 16666 µs, so two advances give 33332 in spite of the 30 ms sleep.
    EXPECT_EQ(g_GameClock.lastTick, start + 2 * 16666);
    EXPECT_EQ(g_GameClock.lastFrameTime, 16666);
    EXPECT_EQ(g_GameClock.elapsed, 2 * 16666);
}

TEST_F(GameClockTest, WithoutASpeedTheClockFollowsRealTime) {
    Timing_Init();
    GameClock_SetFps(0);
    GameClock_Advance();
    const int64_t before = g_GameClock.lastTick;
    Timing_Sleep(20000, false);
    GameClock_Advance();
    EXPECT_GE(g_GameClock.lastFrameTime, 20000);
    EXPECT_EQ(g_GameClock.lastTick, before + g_GameClock.lastFrameTime);
    EXPECT_LE(GameClock_GetFps(), 50.0);
}

TEST_F(GameClockTest, ResetKeepsTheSpeedAndRestartsTime) {
    GameClock_SetFps(30);
    GameClock_Advance();
    GameClock_Reset();
    EXPECT_EQ(g_GameClock.speed, 30.0);
    EXPECT_EQ(g_GameClock.elapsed, 0);
    EXPECT_EQ(g_GameClock.lastFrameTime, 0);
}

TEST_F(GameClockTest, ATinySpeedHoldsTheTickAtTheEndOfTheRange) {
    GameClock_SetFps(1e-300);
    GameClock_Advance();
    GameClock_Advance();
    EXPECT_EQ(g_GameClock.lastTick, std::numeric_limits<int64_t>::max());
    // The tick has no room left, so the second advance moves it by 0.
    EXPECT_EQ(g_GameClock.lastFrameTime, 0);
}

} // namespace
