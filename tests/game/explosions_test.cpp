// The explosion, its damage area and a dying robot's smoke on the running game.
#include "game/hazards_world.h"

#include <cmath>

namespace {

using namespace hazards;
using Explosions = HazardWorld;

TEST_F(Explosions, TwoInAStepShakeBy20AndEachLaysItsDamageAreaWithOneSound) {
    GAME_START(StartGame());
    CInstance* first = Make(kExplosion, 500, 300);
    CInstance* second = Make(kExplosion, 700, 400);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), 20) << "an assignment, not a sum";
    EXPECT_EQ(first->depth, -300);
    EXPECT_FLOAT_EQ(second->image_speed, 0.2f);
    EXPECT_EQ(Played(2), 2);
    ASSERT_EQ(GameDriver::Count(kDamageArea), 2);
    CInstance* area = GameDriver::First(kDamageArea);
    EXPECT_EQ(area->x, 500);
    EXPECT_EQ(area->y, 300);
}

// The damage area goes after 10 steps; the blast after one pass of its five frames at 0.2 (25 steps).
TEST_F(Explosions, DamageAreaLivesTenStepsTheBlastOnePassOfItsAnimation) {
    GAME_START(StartGame());
    Make(kExplosion, 500, 300);
    driver.Frames(9);
    EXPECT_EQ(GameDriver::Count(kDamageArea), 1);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(kDamageArea), 0);
    EXPECT_EQ(GameDriver::Count(kExplosion), 1);
    driver.Frames(14);
    EXPECT_EQ(GameDriver::Count(kExplosion), 1);
    driver.Frames(2);
    EXPECT_EQ(GameDriver::Count(kExplosion), 0);
    EXPECT_EQ(Played(2), 1);
}

TEST_F(Explosions, SmokeRisesOneTwoOrThreeInFrontOfEverythingAndGoesWithItsAnimation) {
    GAME_START(StartGame());
    bool rises[4] = {};
    for (int32_t i = 0; i < 30; ++i) {
        CInstance* smoke = Make(kRobotSmoke, 400, 400);
        EXPECT_EQ(smoke->depth, -2000);
        EXPECT_FLOAT_EQ(smoke->image_speed, 0.2f);
        EXPECT_EQ(smoke->hspeed, 0);
        ASSERT_TRUE(smoke->vspeed == -1 || smoke->vspeed == -2 || smoke->vspeed == -3) << smoke->vspeed;
        rises[static_cast<int32_t>(-smoke->vspeed)] = true;
    }
    EXPECT_TRUE(rises[1] && rises[2] && rises[3]);
    driver.Frames(19); // four frames at 0.2
    EXPECT_EQ(GameDriver::Count(kRobotSmoke), 30);
    driver.Frames(2);
    EXPECT_EQ(GameDriver::Count(kRobotSmoke), 0);
}

// The damage area is drawn nowhere but collides: a robot at the blast takes a hit in the first
// collision phase, one 400 px away does not.
TEST_F(Explosions, InvisibleDamageAreaStillHitsWhatStandsInIt) {
    GAME_START(StartGame());
    CInstance* near = Make(OBJ_ROBOT_FLY_BOSS, 600, 300);
    CInstance* far = Make(OBJ_ROBOT_FLY_BOSS, 1000, 300);
    Make(kExplosion, 600, 300);
    driver.Frames(1);
    EXPECT_LT(GameDriver::InstanceNumber(near, GV_robot_health), 15);
    EXPECT_EQ(GameDriver::InstanceNumber(far, GV_robot_health), 15);
}

// The ram dies in the first collision phase after a blast at its feet, and when it walks into the
// area before its 10 steps are over, even after the blast itself has gone.
TEST_F(Explosions, RamAtTheBlastOrWalkingInDuringTheTenStepsDies) {
    GAME_START(StartGame());
    driver.MoveMouse(960, 540);
    Make(OBJ_RAM, 960, 540);
    Make(kExplosion, 960, 540);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
    driver.Frames(10); // that area goes

    driver.Frames(10); // the first damage area lives on for its 10 steps
    CInstance* ram = Make(OBJ_RAM, 960, 540);
    CInstance* blast = Make(kExplosion, 960, 900); // 360 px below: out of reach
    driver.Frames(8);
    ASSERT_EQ(GameDriver::Count(OBJ_RAM), 1);
    Instance_Destroy(blast); // as its animation end does: the area lives on
    ASSERT_EQ(GameDriver::Count(kDamageArea), 1);
    ram->SetPosition(960, 880);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
}

TEST_F(Explosions, RamWalkingInAfterTheTenStepsLives) {
    GAME_START(StartGame());
    driver.MoveMouse(960, 540);
    CInstance* ram = Make(OBJ_RAM, 960, 540);
    Make(kExplosion, 960, 900);
    driver.Frames(10);
    ram->SetPosition(960, 880);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 1);
}

} // namespace
