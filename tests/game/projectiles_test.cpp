// The robots' bullet and the laser on the running game, and the binding of every hazard event.
#include "base/numbers/random.h"
#include "builtins/math/random_builtins.h"
#include "game/game_functions.h"
#include "game/hazards/projectiles.h"
#include "game/hazards_world.h"

#include <cmath>
#include <set>

namespace {

using namespace hazards;
using Projectiles = HazardWorld;

// The ram stands at the zone centre with the mouse on it, so it stays put.
CInstance* RamAtCentre(GameDriver& driver) {
    driver.MoveMouse(960, 540);
    return Command_CreateInstance(OBJ_RAM, 960, 540, 0);
}

// The shadows drawn 80 x 40 (the ram's is 160 x 40).
std::vector<std::vector<double>> BulletShadows() {
    std::vector<std::vector<double>> shadows;
    // Each ellipse is x1, y1, x2, y2, so arguments 2 and 0 give the width; keeping only width 80
    // drops the ram's shadow from the list.
    for (const std::vector<double>& ellipse : CallsOf(GF_draw_ellipse_colour))
        if (ellipse[2] - ellipse[0] == 80) shadows.push_back(ellipse);
    return shadows;
}

// Walks the whole table of event code and keeps the entries whose object is in the set. The null
// check catches an entry without a function, and the total catches an entry that is absent
// altogether.
TEST_F(Projectiles, EveryHazardEventIsBound) {
    const std::set<int32_t> hazards = {kRocketDown,  kRocketTop,      kLaser,        kDamageArea,
                                       kRobotSmoke,  kExplosion,      kBullet,       kRocketLeft,
                                       kRocketRight, kRocketRightPro, kRocketLeftPro};
    int32_t events = 0;
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        if (hazards.count(entry.object) == 0) continue;
        ++events;
        EXPECT_NE(entry.event, nullptr) << entry.name;
    }
    EXPECT_EQ(events, 57); // 55 with code of their own, the two empty Steps of top and down
}

// Missed, a bullet is drawn 99, 98, ..., 0 px above its shadow in its first 100 Draw events and
// explodes in the 101st, which still draws its shadow (and the bullet at height 0) after destroying it.
TEST_F(Projectiles, BulletFallsOntoItsShadowAndExplodesInItsHundredAndFirstDraw) {
    GAME_START(StartGame());
    RamAtCentre(driver);
    CInstance* bullet = Make(kBullet, 260, 540);
    // Kept apart from the pointer, since the last frame destroys the bullet and from then on only
    // the id is used.
    const int32_t id = bullet->id;
    EXPECT_EQ(GameDriver::InstanceNumber(bullet, GV_Z), 100);
    EXPECT_EQ(bullet->speed, 6);
    EXPECT_EQ(bullet->direction, 0) << "at the ram";
    EXPECT_FLOAT_EQ(bullet->image_speed, 0.1f);
    // At 6 px a frame the bullet is at 860 after 100 frames, still 100 px short of the ram's
    // origin, so no touch cuts the fall short.
    for (int32_t frame = 1; frame <= 100; ++frame) {
        // Without this the list would also hold the shadows of earlier frames, and the comparison
        // with a single ellipse would fail.
        SpiedCalls().clear();
        driver.Frames(1);
        ASSERT_TRUE(Alive(id)) << frame;
        EXPECT_EQ(GameDriver::InstanceNumber(bullet, GV_Z), 100 - frame);
        EXPECT_EQ(bullet->x, 260 + 6 * frame);
        EXPECT_EQ(bullet->depth, -540);
        // The shadow reaches 40 px either side of x and 20 px above and below y = 540, whatever
        // the height z.
        EXPECT_EQ(BulletShadows(), (std::vector<std::vector<double>>{
                                       {bullet->x - 40.0, 520, bullet->x + 40.0, 560, 0, 0, 0}}));
    }
    EXPECT_EQ(GameDriver::Count(kExplosion), 0);
    SpiedCalls().clear();
    driver.Frames(1);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(BulletShadows().size(), 1u);
    ASSERT_EQ(GameDriver::Count(kExplosion), 1);
    // The frame's motion comes before its Draw, so the explosion is made at 866, not at the 860 of
    // the frame before.
    EXPECT_EQ(GameDriver::First(kExplosion)->x, 260 + 6 * 101);
    EXPECT_EQ(GameDriver::First(kExplosion)->y, 540);
}

// A flying robot at rest fires its first bullet 30 steps after its first Step, at the ram.
TEST_F(Projectiles, RobotsFireBulletsAtTheRam) {
    GAME_START(StartGame());
    RamAtCentre(driver);
    Make(OBJ_ROBOT_FLY, 400, 540);
    driver.Frames(30);
    EXPECT_EQ(GameDriver::Count(kBullet), 0);
    // The first Step is in frame 1, so 30 steps later is frame 31.
    driver.Frames(1);
    ASSERT_EQ(GameDriver::Count(kBullet), 1);
    CInstance* bullet = GameDriver::First(kBullet);
    EXPECT_EQ(bullet->direction, 0);
    EXPECT_EQ(bullet->speed, 6);
    // Made with z at 100, the bullet has already had one Draw in the frame that fired it.
    EXPECT_EQ(GameDriver::InstanceNumber(bullet, GV_Z), 99);
}

// The bullet's ground mask touches the ram long before the bullet comes down: it explodes there.
TEST_F(Projectiles, BulletHitsTheRamByItsGroundMaskWhateverItsHeight) {
    GAME_START(StartGame());
    RamAtCentre(driver);
    CInstance* bullet = Make(kBullet, 800, 540);
    const int32_t id = bullet->id;
    // At 1 px a Draw, landing from here would take about 1000 frames, so an explosion within the
    // loop's 40 can only come from the touch.
    SetNumber(bullet, GV_Z, 1000);
    int32_t frames = 0;
    while (Alive(id) && frames < 40) {
        driver.Frames(1);
        ++frames;
    }
    // 20 frames carry the bullet 120 px, to x = 920, at most 40 px from the ram's origin.
    EXPECT_LE(frames, 20);
    ASSERT_EQ(GameDriver::Count(kExplosion), 1);
    EXPECT_NEAR(GameDriver::First(kExplosion)->x, 800 + 6 * frames, 0.001);
}

TEST_F(Projectiles, WithNoRamBothDeactivateAtOnceForGood) {
    GAME_START(StartGame());
    CInstance* bullet = Make(kBullet, 500, 500);
    CInstance* laser = Make(kLaser, 2500, 500);
    EXPECT_TRUE(Deactivated(bullet->id));
    EXPECT_TRUE(Deactivated(laser->id));
    // With a ram z is 100 right after creation; here it has no number at all.
    EXPECT_TRUE(std::isnan(GameDriver::InstanceNumber(bullet, GV_Z)));
    EXPECT_EQ(laser->speed, 0);
    // Longer than the 101 Draws of a full fall and the 10 steps to a first puff, so either one,
    // had it stayed active, would have left something to count.
    driver.Frames(120);
    EXPECT_TRUE(Deactivated(bullet->id));
    EXPECT_EQ(laser->x, 2500);
    EXPECT_EQ(GameDriver::Count(kExplosion), 0);
    EXPECT_EQ(GameDriver::Count(kDustTrail), 0);
}

TEST_F(Projectiles, LaserAimsAtTheRamAndPuffsTenStepsAfterCreationThenEveryTen) {
    GAME_START(StartGame());
    RamAtCentre(driver);
    CInstance* laser = Make(kLaser, 2500, 540);
    EXPECT_EQ(laser->direction, 180);
    // The speed is one of three values, so the position checks below work from the one this laser
    // got.
    const float speed = laser->speed;
    EXPECT_TRUE(speed == 6 || speed == 8 || speed == 10) << speed;
    EXPECT_FLOAT_EQ(laser->image_speed, 0.2f);
    driver.Frames(9);
    EXPECT_EQ(GameDriver::Count(kDustTrail), 0);
    driver.Frames(1);
    ASSERT_EQ(GameDriver::Count(kDustTrail), 1);
    CInstance* puff = GameDriver::First(kDustTrail);
    EXPECT_NEAR(puff->y, 537, 3) << "made at 540, risen once";
    // The puff is made in the tenth frame before that frame's motion, after nine moves: at speed 8
    // the laser was then at 2428, and the puff may lie from 2398 to 2458.
    EXPECT_LE(std::abs(puff->x - (2500 - 9 * speed)), 30) << "scattered about the laser of that moment";
    driver.Frames(9);
    EXPECT_EQ(GameDriver::Count(kDustTrail), 1);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(kDustTrail), 2);
    EXPECT_EQ(laser->depth, -540);
}

// Four jitters per Draw, outer left, outer right, core left, core right, each irandom_range (-4, 4).
TEST_F(Projectiles, LaserBeamEdgesJitterInOrderWithinFourPixels) {
    GAME_START(StartGame());
    RamAtCentre(driver);
    CInstance* laser = Make(kLaser, 1500, 700);
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SpiedCalls().clear();
        // The same seed is set twice: once for the Draw, then again to replay its four random
        // numbers. Calling the Draw event directly keeps the rest of a frame from taking numbers
        // in between.
        Random_SetSeed(seed);
        kvl_Object_obj_LAZER_Draw_0(laser, laser);
        Random_SetSeed(seed);
        double j[4];
        for (double& jitter : j)
            jitter = Math_IRandomRange(-4, 4);
        const std::vector<std::vector<double>> beams = CallsOf(GF_draw_rectangle_colour);
        ASSERT_EQ(beams.size(), 2u);
        // The outer beam, 60 px wide before jitter, is drawn first so that the 20 px core lies
        // over it. Both run from the laser's y up 3000 px, here from 700 to -2300.
        EXPECT_EQ(beams[0], (std::vector<double>{1500 - 30 + j[0], 700, 1500 + 30 + j[1], -2300, 16777215,
                                                 16777215, 16777215, 16777215, 0}));
        EXPECT_EQ(beams[1], (std::vector<double>{1500 - 10 + j[2], 700, 1500 + 10 + j[3], -2300, 65535, 65535,
                                                 65535, 65535, 0}));
    }
    std::set<double> jitters;
    for (int32_t frame = 0; frame < 30; ++frame) {
        SpiedCalls().clear();
        driver.Frames(1);
        const std::vector<std::vector<double>> beams = CallsOf(GF_draw_rectangle_colour);
        ASSERT_EQ(beams.size(), 2u);
        for (const std::vector<double>& beam : beams) {
            // The colour tells the two beams apart and so gives the half width to take off; what
            // remains at each edge is the jitter.
            const double half = beam[4] == 16777215 ? 30 : 10;
            for (double jitter : {beam[0] - (laser->x - half), beam[2] - (laser->x + half)}) {
                // The laser flies at a slant towards the ram, so its x is fractional and the
                // difference may miss a whole number by a rounding error. Rounding below keeps
                // such near misses from counting as extra values.
                EXPECT_LE(std::abs(jitter), 4.0001);
                jitters.insert(std::round(jitter));
            }
            EXPECT_EQ(beam[1], laser->y);
            EXPECT_DOUBLE_EQ(beam[3], laser->y - 3000.0);
        }
    }
    EXPECT_EQ(jitters.size(), 9u) << "every jitter from -4 to 4 comes up";
}

TEST_F(Projectiles, LaserAtMinus500IsActiveBelowItIsDeactivated) {
    GAME_START(StartGame());
    RamAtCentre(driver);
    CInstance* laser = Make(kLaser, -494, 540);
    const int32_t id = laser->id;
    // The ram lies to the right, so the aim is overridden to send the laser left, at a fixed speed
    // that lands it exactly on -500 after one frame.
    SetNumber(laser, GV_direction, 180);
    SetNumber(laser, GV_speed, 6);
    driver.Frames(1);
    EXPECT_EQ(laser->x, -500);
    // The limit is tested before the motion: this frame finds x at -500, which is not below it,
    // and moves on to -506. The next finds -506 and deactivates the laser before it can move, so x
    // stays there.
    driver.Frames(1);
    EXPECT_FALSE(Deactivated(id)) << "on the limit";
    EXPECT_EQ(laser->x, -506);
    driver.Frames(1);
    EXPECT_TRUE(Deactivated(id));
    driver.Frames(20);
    EXPECT_EQ(laser->x, -506);
}

} // namespace
