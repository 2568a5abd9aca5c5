// The title banner and the ending on a small world: the banner's rest, flight and music; the ending's
// countdown, sound and restart.
#include "game/levels/ending.h"
#include "game/levels/title_banner.h"
#include "progress_world.h"
#include "runner/run/run_frame.h"

#include <algorithm>

using progress::Calls;

namespace {

// Both tests of the banner and the one of the ending judge sound by the call log that Calls()
// returns, and motion by the instance's own fields after each step.
class BannerEnding : public ProgressWorld {
  protected:
    static bool Alive(CInstance* instance) { return !(instance->flags & INSTANCE_DEAD); }
    // Counts log entries equal to the whole text, so a looped play and a plain play of the same
    // sound count apart.
    static int64_t Plays(const std::string& call) { return std::count(Calls().begin(), Calls().end(), call); }
};

TEST_F(BannerEnding, TheBannerRestsUntilPlayThenSpeedsUpwardsAndStartsTheLoopedMusicOnce) {
    Start({Placed(OBJ_NAME, 100001, 960, 300)});
    CInstance* banner = InstanceMap_Find(100001);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(Number(banner, GV_D), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(6)"});
    for (int32_t step = 0; step < 100; ++step)
        Run_Step();
    EXPECT_EQ(banner->y, 300) << "it waits for D";
    EXPECT_EQ(banner->vspeed, 0);

    SetNumber(banner, GV_D, 1); // as the play button does
    // Step k lowers vspeed to -k, then the motion moves it: y = 300 - k (k + 1) / 2. Above -1000 at the
    // 51st step (y -1026), gone in the 52nd.
    for (int32_t step = 1; step <= 51; ++step) {
        // The height is tested before the motion of the same step: step 50 ends at 300 - 1275 =
        // -975, step 51 at 300 - 1326 = -1026 with the banner still alive, and step 52 finds it
        // above the limit.
        Run_Step();
        ASSERT_TRUE(Alive(banner)) << "step " << step;
        ASSERT_EQ(banner->vspeed, -step);
        ASSERT_EQ(banner->y, 300 - step * (step + 1) / 2);
    }
    EXPECT_EQ(Plays("audio_play_sound(0, looped)"), 0);
    Run_Step();
    EXPECT_FALSE(Alive(banner));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"audio_play_sound(6)", "audio_play_sound(0, looped)"}));
    // Further steps show that the music is not started again once the banner is gone.
    for (int32_t step = 0; step < 10; ++step)
        Run_Step();
    EXPECT_EQ(Plays("audio_play_sound(0, looped)"), 1);
}

TEST_F(BannerEnding, ABannerAboveMinus1000GoesWhateverItsD) {
    // The limit is strict: -1000 itself stays. D is left as creation set it, so height alone
    // decides.
    const struct {
        int32_t y;
        bool gone;
    } cases[] = {{-1000, false}, {-1001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("y " + std::to_string(c.y));
        // Both cases place their banner under id 100001, so the earlier world goes before the next
        // one starts.
        Unload();
        Start({Placed(OBJ_NAME, 100001, 960, c.y)});
        CInstance* banner = InstanceMap_Find(100001);
        Run_Step();
        EXPECT_EQ(!Alive(banner), c.gone);
        EXPECT_EQ(Plays("audio_play_sound(0, looped)"), c.gone ? 1 : 0);
    }
}

TEST_F(BannerEnding, TheEndingCountsDownItsDrawsAndRestartsTheGame600StepsAfterItsCreation) {
    Start({});
    CInstance* ending = Create(OBJ_END, 900, 500);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->depth, -2000);
    EXPECT_EQ(Number(ending, GV_Z), 100);
    EXPECT_EQ(ending->alarm[0], 600);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"create(73) LEW -1", "audio_play_sound(6)"}));
    // Draw 100 brings GV_Z to 0 and draw 101 shows it stops there. No step runs here, so alarm[0]
    // keeps its full 600.
    for (int32_t drawn = 1; drawn <= 101; ++drawn) {
        Event_Perform(ending, ending, EVENT_DRAW, 0);
        ASSERT_EQ(Number(ending, GV_Z), std::max(100 - drawn, 0));
    }
    for (int32_t step = 1; step < 600; ++step) {
        Run_Step();
        ASSERT_EQ(Run_PendingRoomAction, RUN_ACTION_NONE) << "step " << step;
    }
    Run_Step();
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_RESTART);
    // The request is a global that would outlast this test, so it is cleared once checked.
    Run_PendingRoomAction = RUN_ACTION_NONE;
}

} // namespace
