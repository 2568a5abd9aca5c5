// The ram on the running game: its kick, drift, dead zone, rebound, camera lean and shake, trails and
// the Escape key, played with the scripted mouse.
#include "builtins/math/math_builtins.h"
#include "game/ram_world.h"
#include "instance/instances/instance_flags.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

using progress::Calls;

// The ram's box reaches this far right of its origin (a 100 x 80 box, origin 50 px from its left).
constexpr double kBoxRight = 50;

class RamRun : public RamWorld {
  protected:
    // Runs frames one by one, noting how far the ram moved along x in each.
    std::vector<float> Moves(CInstance* ram, int32_t frames) {
        std::vector<float> moves;
        for (int32_t i = 0; i < frames; ++i) {
            const float before = ram->x;
            driver.Frames(1);
            moves.push_back(ram->x - before);
        }
        return moves;
    }

    // A left press in the next frame.
    void Click() {
        driver.Press();
        driver.Frames(1);
        driver.Release();
    }
};

// The mouse stays on the window's centre and the ram is placed around it.
TEST_F(RamRun, AKickFromRestCoversNineteenDownToOnePixelsThenStops) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(920, 540); // the mouse inside its box, right of its origin
    Wake();
    driver.Frames(1);
    ASSERT_EQ(ram->speed, 0);
    ASSERT_EQ(ram->x, 920);

    driver.Press();
    std::vector<float> moves = Moves(ram, 1);
    driver.Release();
    const std::vector<float> rest = Moves(ram, 19);
    moves.insert(moves.end(), rest.begin(), rest.end());
    std::vector<float> expected;
    for (int32_t d = 19; d >= 0; --d)
        expected.push_back(static_cast<float>(d));
    EXPECT_EQ(moves, expected);
    EXPECT_EQ(ram->x, 920 + 190);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 1) << "the frame that moved 0 still kicks";
    driver.Frames(1);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 0) << "the Step after finds the speed at 0";
    EXPECT_EQ(ram->speed, 0);
    driver.Frames(1);
    EXPECT_GT(ram->speed, 0) << "drifting again, back towards the mouse";
    EXPECT_EQ(ram->direction, 180);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(1)"});
}

TEST_F(RamRun, AKickWhileDriftingAtSevenMovesTwentySixInTheClickFrame) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(static_cast<float>(MouseX() - 140 - kBoxRight), 540); // box 140 px left of it
    Wake();
    EXPECT_EQ(Moves(ram, 1), std::vector<float>{7}) << "the first drifting Step";
    driver.Press();
    EXPECT_EQ(Moves(ram, 1), std::vector<float>{26});
    EXPECT_EQ(ram->speed, 26);
}

TEST_F(RamRun, ClicksInTheFirstThirtyOneStepsChangeNothingWhileTheCameraLeans) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam();
    driver.MoveMouse(1500, 800);
    for (int32_t frame = 1; frame <= 31; ++frame) {
        Click();
        ASSERT_EQ(ram->x, 960) << "frame " << frame;
        ASSERT_EQ(ram->y, 540);
        ASSERT_EQ(ram->speed, 0);
        ASSERT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 0);
        ASSERT_EQ(GameDriver::InstanceNumber(ram, GV_kick_delay), frame);
    }
    EXPECT_TRUE(Calls().empty());
    // The camera's centre lies a quarter of the way towards the mouse (whose room point moves with the
    // camera, so the lean settles where both agree).
    EXPECT_GT(View(0), 100);
    EXPECT_NEAR(View(0), (GameDriver::BuiltinNumber(GV_mouse_x, ram) - 960) / 4, 1);
    EXPECT_NEAR(View(1), (GameDriver::BuiltinNumber(GV_mouse_y, ram) - 540) / 4, 1);
    Click();
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 1) << "the 32nd frame's press kicks";
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(1)"});
}

TEST_F(RamRun, WithinTenPixelsOfItsBoxTheRamStopsAndKeepsItsFacing) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(1300, 540);
    Wake();
    driver.Frames(3);
    ASSERT_EQ(ram->image_xscale, -1) << "drifting left";
    ASSERT_GT(ram->speed, 0);
    // Now its box ends 5 px left of the mouse: still, and still facing left.
    SetNumber(ram, GV_x, MouseX() - 5 - kBoxRight);
    driver.Frames(1);
    EXPECT_EQ(ram->speed, 0);
    EXPECT_EQ(ram->image_xscale, -1);
    EXPECT_EQ(Moves(ram, 2), (std::vector<float>{0, 0}));
    // A click there kicks towards the mouse from the ram's origin.
    driver.Press();
    EXPECT_EQ(Moves(ram, 1), std::vector<float>{19});
    EXPECT_EQ(ram->direction, 0);
}

TEST_F(RamRun, SmallNegativeSpeedsMoveTheRamBackTwiceBeforeItDriftsAgain) {
    const struct {
        const char* name;
        bool rebound;
    } cases[] = {{"kick from a drift of 0.6", false}, {"rebound from 5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GAME_START(StartPlay());
        CInstance* ram = MakeRam(static_cast<float>(c.rebound ? 920 : MouseX() - 12 - kBoxRight), 540);
        Wake();
        if (c.rebound) {
            driver.Frames(1);
            SetNumber(ram, GV_kick, 1);
            SetNumber(ram, GV_bounce, 1);
            SetNumber(ram, GV_direction, 0);
            SetNumber(ram, GV_speed, 5); // 3, 1, then -1
        } else {
            driver.Frames(1);
            ASSERT_NEAR(ram->speed, 0.6, 1e-5);
            driver.Press(); // 20.6, then 19.6 ... 0.6, then -0.4
        }
        std::vector<float> moves;
        std::vector<double> kicks, bounces;
        for (int32_t i = 0; i < 24; ++i) {
            moves.push_back(Moves(ram, 1)[0]);
            driver.Release();
            kicks.push_back(GameDriver::InstanceNumber(ram, GV_kick));
            bounces.push_back(GameDriver::InstanceNumber(ram, GV_bounce));
            if (kicks.back() == 0) break;
        }
        const size_t n = moves.size();
        ASSERT_GE(n, 3u);
        const float back = c.rebound ? -1.0f : -0.4f;
        EXPECT_NEAR(moves[n - 2], back, 1e-4) << "the frame whose Step took the speed below 0";
        EXPECT_EQ(moves[n - 1], moves[n - 2]) << "the next frame moves the same, its Step resets the kick";
        EXPECT_EQ(kicks[n - 2], 1);
        EXPECT_EQ(bounces[n - 1], 0);
        EXPECT_NEAR(ram->speed, back, 1e-4) << "the reset leaves the speed";
        driver.Frames(1);
        EXPECT_GE(ram->speed, 0) << "the Step after drifts";
        driver.Stop();
    }
}

TEST_F(RamRun, ShakeOfTwentyJittersTheCameraThenDecaysByOneAStep) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam();
    SetGlobal(GV_view_shake, 20);
    int32_t jittered = 0;
    for (int32_t shake = 19; shake >= -2; --shake) {
        // The lean the Step computes from the mouse's room point before the camera moves.
        const float mouseX = static_cast<float>(GameDriver::BuiltinNumber(GV_mouse_x, ram));
        const float mouseY = static_cast<float>(GameDriver::BuiltinNumber(GV_mouse_y, ram));
        const float view = std::hypot(mouseX - 960.0f, mouseY - 540.0f) / 4;
        const float d = Math_PointDirection(960, 540, mouseX, mouseY);
        driver.Frames(1);
        const int32_t bound = std::max(shake, 0);
        ASSERT_EQ(GameDriver::GlobalNumber(GV_view_shake), bound);
        for (const double jitter : {View(0) - Math_LengthDirX(view, d), View(1) - Math_LengthDirY(view, d)}) {
            // Within a pixel: the second axis leans from the mouse's room point after the first moved.
            EXPECT_LE(std::fabs(jitter), bound + 1);
            if (std::fabs(jitter) > 0.5) ++jittered;
        }
    }
    EXPECT_GT(jittered, 10);
    SetGlobal(GV_view_shake, -5);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), 0) << "a negative shake is reset";
    EXPECT_NE(ram, nullptr);
}

// Trails come from alarms that first fire in frame 10 and then every 4 frames, and only while the
// ram is faster than 10: dust while drifting, the kick trail while kicking.
TEST_F(RamRun, TrailsFollowTheAlarmsOnlyAboveSpeedTen) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(300, 540);
    SetNumber(ram, GV_kick_delay, 31); // awake at once: drifting fast from the first frame
    MouseAtCentre();
    std::set<int64_t> seen;
    std::set<float> rises;
    const std::set<float> kRises = {-3, -2, -1};
    struct Made {
        int32_t frame;
        int32_t object;
        float speed, x, y; // the ram's before that frame
    };
    std::vector<Made> made;
    std::map<int64_t, int32_t> madeAt, goneAt;
    for (int32_t frame = 1; frame <= 80; ++frame) {
        if (frame == 50) driver.Press();
        const float speed = ram->speed, x = ram->x, y = ram->y, scale = ram->image_xscale;
        driver.Frames(1);
        driver.Release();
        for (int32_t object : {int32_t{OBJ_RAM_TRAIL}, int32_t{OBJ_RAM_KICK_TRAIL}})
            for (CInstance* trail : GameDriver::All(object))
                if (seen.insert(trail->id).second) {
                    made.push_back({frame, object, speed, x, y});
                    madeAt[trail->id] = frame;
                    const bool dust = object == OBJ_RAM_TRAIL;
                    // Made before the frame's motion, which has moved the dust already.
                    EXPECT_EQ(trail->x, x - (dust ? 60 : 80) * scale);
                    EXPECT_EQ(trail->y - trail->vspeed, y - (dust ? 10 : 60));
                    EXPECT_EQ(trail->depth, -(y - (dust ? 10 : 60)));
                    EXPECT_FLOAT_EQ(trail->image_speed, 0.2f);
                    if (!dust) {
                        EXPECT_EQ(trail->vspeed, 0);
                    }
                }
        for (CInstance* dust : GameDriver::All(OBJ_RAM_TRAIL))
            rises.insert(dust->vspeed);
        for (const auto& [id, at] : madeAt) {
            CInstance* trail = CInstance::Find(id);
            if (goneAt.count(id) == 0 && (trail == nullptr || (trail->flags & INSTANCE_DEAD) != 0))
                goneAt[id] = frame;
        }
    }
    for (const auto& [id, at] : madeAt)
        if (at <= 55) {
            ASSERT_EQ(goneAt.count(id), 1u) << "made in frame " << at;
            EXPECT_EQ(goneAt[id] - at, 20) << "one pass of four frames at 0.2 a step";
        }
    EXPECT_GE(rises.size(), 2u);
    EXPECT_TRUE(std::includes(kRises.begin(), kRises.end(), rises.begin(), rises.end()))
        << "each puff rises 1, 2 or 3 px a step";
    ASSERT_GE(made.size(), 4u);
    int32_t kicks = 0;
    for (const Made& m : made) {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        EXPECT_GE(m.frame, 10);
        EXPECT_EQ((m.frame - 10) % 4, 0);
        EXPECT_GT(m.speed, 10);
        if (m.object == OBJ_RAM_KICK_TRAIL) ++kicks;
    }
    EXPECT_GE(kicks, 1);
    EXPECT_LT(kicks, static_cast<int32_t>(made.size()));
}

TEST_F(RamRun, EscapeRestartsOnlyWhileARamExists) {
    GAME_START(StartPlay());
    driver.PressKey(27);
    driver.Frames(1);
    driver.ReleaseKey(27);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 0) << "no ram: no restart";
    MakeRam();
    driver.PressKey(27);
    driver.Frames(1);
    driver.ReleaseKey(27);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1) << "the game started again";
}

} // namespace
