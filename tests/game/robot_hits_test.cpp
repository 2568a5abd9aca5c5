// The enemies' hits, dying and smoke in the built game: how many hits each kind takes in any mix of
// kicks and explosions, the flash that keeps explosions off for ten steps, the dying glow that ends in
// an explosion on time whatever comes meanwhile, one kick hurting one enemy, and the scarecrow.
#include "robot_world.h"

#include <cmath>

namespace {

// Checks how enemies take damage, flash, die and smoke, and how one kick is shared out. The tests
// reach the enemies two ways: Kick acts at once with no frame run, while Blast needs a frame for
// its damage area to touch. Both end in the same variables, robot_health, alpha, shake and dead,
// which are read straight after. Alpha has two uses: it falls by 0.1 a Draw as the flash of a hit,
// and rises by 0.01 a Draw as the glow of a dying enemy, so most step counts below follow from it.
class RobotHits : public RobotWorld {
  protected:
    // A damage area on the enemy for one frame (a fresh one, whatever the areas' own lifetime).
    void Blast(CInstance* enemy) {
        Spawn(OBJ_BOOM_MASK, enemy->x, enemy->y);
        Frames();
        Remove(OBJ_BOOM_MASK);
    }

    // Frames until the enemy's flash has faded (at most ten).
    void Fade(CInstance* enemy) {
        // The level drops 0.1 a Draw from 1, so ten frames do; repeated subtraction may leave a
        // tiny remainder of either sign, hence the absolute value and the 1e-5.
        for (int32_t i = 0; i < 10 && std::abs(Get(enemy, GV_alpha)) > 1e-5; ++i)
            Frames();
        ASSERT_LE(std::abs(Get(enemy, GV_alpha)), 1e-5);
    }

    static int32_t CountOf(int32_t object) { return GameDriver::Count(object); }
};

TEST_F(RobotHits, EachKindTakesItsHealthPlusOneHitsInAnyMixBeforeItStartsDying) {
    GAME_START(StartRobots());
    dropBullets = true;
    // Each count is the health set by Create plus one: the walker starts with 2, two hits bring it
    // to 0, and the third finds 0 and starts the dying.
    const std::pair<int32_t, int32_t> kinds[] = {
        {OBJ_ROBOT, 3},           {OBJ_ROBOT_FLY, 3},       {OBJ_ROBOT_MINI, 3},
        {OBJ_PUGALO_PRO, 6},      {OBJ_ROBOT_PRO, 16},      {OBJ_ROBOT_FLY_INVISABLE, 11},
        {OBJ_ROBOT_MINI_PRO, 16}, {OBJ_ROBOT_FLY_BOSS, 16},
    };
    // Runs on from kind to kind, every third hit being a blast. The walker's hits 1 to 3 thus end
    // with a blast, while OBJ_ROBOT_PRO's 16 to 31 end with a kick, so both ways of dealing the
    // last hit occur.
    int32_t mix = 0;
    for (const auto& [object, hits] : kinds) {
        SCOPED_TRACE(Game_ObjectName(object));
        CInstance* enemy = Spawn(object, 400, 800);
        int32_t taken = 0;
        // The bound lies above the largest count, 16, so an enemy that does not die ends the loop
        // and fails the count below.
        while (taken < 20) {
            const double health = Get(enemy, GV_robot_health);
            if (++mix % 3 == 0) {
                Blast(enemy);
            } else {
                Kick(enemy, Ram()); // a ram only for the kick: without one the enemy stays where it is
                Remove(OBJ_RAM);
            }
            ++taken;
            EXPECT_EQ(Get(enemy, GV_shake), 20) << "every hit wobbles it";
            if (Get(enemy, GV_dead) == 1) break;
            EXPECT_EQ(Get(enemy, GV_robot_health), health - 1);
            // A kick leaves the level at 1, but a blast's frame has already drawn once and taken
            // 0.1 off.
            EXPECT_GE(Get(enemy, GV_alpha), 0.9) << "and flashes";
            Fade(enemy);
        }
        EXPECT_EQ(taken, hits);
        EXPECT_EQ(Get(enemy, GV_robot_health), 0);
        // After a kick the glow is still at 0; after a blast one Draw has added its first 0.01.
        EXPECT_LE(Get(enemy, GV_alpha), 0.01 + 1e-9) << "the dying hit does not flash";
        EXPECT_EQ(enemy->alarm[1], 4);
        Remove(object);
    }
}

TEST_F(RobotHits, DyingGlowsForAHundredDrawsFromZeroOrFiftyFromHalfAndEndsInAnExplosionOnTime) {
    GAME_START(StartRobots());
    dropBullets = true;
    CInstance* ram = Ram();
    CInstance* fromZero = Spawn(OBJ_ROBOT, 300, 1000);
    CInstance* fromHalf = Spawn(OBJ_ROBOT, 960, 1000);
    CInstance* kickedAgain = Spawn(OBJ_ROBOT, 1600, 1000);
    // Two hits, each faded out, bring these robots to health 0 with alpha at 0. The middle robot
    // gets its second hit only five frames before the last one, so its glow starts from 0.5.
    for (CInstance* robot : {fromZero, kickedAgain})
        for (int32_t hit = 0; hit < 2; ++hit) {
            Kick(robot, ram);
            Fade(robot);
        }
    Kick(fromHalf, ram);
    Fade(fromHalf);
    Kick(fromHalf, ram);
    Frames(5);
    EXPECT_NEAR(Get(fromHalf, GV_alpha), 0.5, 1e-9);

    for (CInstance* robot : {fromZero, fromHalf, kickedAgain})
        Kick(robot, ram);
    const int32_t booms = CountOf(OBJ_BOOM);
    const int32_t sounds = static_cast<int32_t>(SoundFrames(10).size());
    int32_t smoke = 0;
    for (int32_t draw = 1; draw <= 101; ++draw) {
        SCOPED_TRACE("draw " + std::to_string(draw));
        const float x = fromZero->x, y = fromZero->y;
        Frames();
        if (draw < 51) {
            EXPECT_TRUE(Alive(fromHalf));
        }
        // From 0.5 fifty Draws of 0.01 reach 1, and the Draw after that replaces the robot with
        // its explosion.
        if (draw == 51) {
            EXPECT_FALSE(Alive(fromHalf));
            EXPECT_EQ(CountOf(OBJ_BOOM), booms + 1);
        }
        // A dying robot still answers a kick with wobble, view shake, rebound and sound; only its
        // glow must stay as it was, which the 101st Draw shows.
        if (draw == 50) {
            const double shake = GameDriver::GlobalNumber(GV_view_shake);
            Kick(kickedAgain, ram);
            EXPECT_EQ(Get(kickedAgain, GV_shake), 20);
            EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), shake + 10);
            EXPECT_EQ(Get(ram, GV_bounce), 1);
            EXPECT_EQ(SoundFrames(10).size(), static_cast<size_t>(sounds + 1));
        }
        if (draw < 101) {
            EXPECT_TRUE(Alive(fromZero));
            EXPECT_TRUE(Alive(kickedAgain));
        }
        // The smoke of the robot dying from 0: one puff every 4 steps.
        if (draw <= 12 && draw % 4 == 0) {
            ++smoke;
            int32_t near = 0;
            for (CInstance* i : Live(OBJ_ROBOT_DEAD_TRAIL)) {
                // Leaves out the puffs of the other dying robots, which stand further off. All
                // living puffs nearby are counted, so draws 4, 8 and 12 find 1, 2 and 3.
                if (std::abs(i->x - x) > 52) continue;
                ++near;
                EXPECT_EQ(i->depth, -2000);
                EXPECT_TRUE(i->vspeed == -1 || i->vspeed == -2 || i->vspeed == -3) << i->vspeed;
                EXPECT_GE(i->y - y, -103);
                EXPECT_LE(i->y - y, 10);
            }
            EXPECT_EQ(near, smoke);
        }
    }
    EXPECT_FALSE(Alive(fromZero)) << "the 101st Draw";
    EXPECT_FALSE(Alive(kickedAgain)) << "a kick while dying neither hastens nor delays it";
    // The two robots of the 101st Draw explode together; the bound leaves open whether the
    // explosion of draw 51 is still there.
    EXPECT_GE(CountOf(OBJ_BOOM), 2);
}

TEST_F(RobotHits, TheInvisibleFlyerSmokesEveryTwoSteps) {
    GAME_START(StartRobots());
    CInstance* ram = Ram();
    CInstance* flyer = Spawn(OBJ_ROBOT_FLY_INVISABLE, 400, 900);
    Set(flyer, GV_robot_health, 0);
    Kick(flyer, ram);
    for (int32_t step = 1; step <= 8; ++step) {
        Frames();
        // The first puff takes 4 steps as with the other kinds, then one follows every 2: step 4
        // gives 1, step 5 still 1, step 6 gives 2 and step 8 gives 3.
        EXPECT_EQ(GameDriver::Count(OBJ_ROBOT_DEAD_TRAIL), step < 4 ? 0 : (step - 2) / 2) << "step " << step;
    }
}

TEST_F(RobotHits, OneKickHurtsOneEnemyAndTurnsTheRamOnce) {
    GAME_START(StartRobots());
    CInstance* ram = Ram();
    CInstance* first = Spawn(OBJ_ROBOT_MINI, 300, 300);
    CInstance* second = Spawn(OBJ_ROBOT_MINI, 1600, 300);
    SetKick(ram, 0);
    // The events are performed directly with no step between them, so the ram's kick and bounce
    // stay exactly as set or as the previous event left them.
    Event_Perform(first, ram, EVENT_COLLISION, OBJ_RAM);
    SetKick(ram, 1, 1);
    Event_Perform(first, ram, EVENT_COLLISION, OBJ_RAM);
    EXPECT_EQ(Get(first, GV_robot_health), 2) << "a ram that does not kick, or rebounds, does nothing";
    EXPECT_TRUE(robots::Sounds().empty());

    ram->SetDirection(30);
    SetKick(ram, 1, 0);
    Event_Perform(first, ram, EVENT_COLLISION, OBJ_RAM);
    // The first collision has set bounce, and a rebounding ram does no harm, so this one changes
    // nothing although kick is still 1.
    Event_Perform(second, ram, EVENT_COLLISION, OBJ_RAM);
    EXPECT_EQ(Get(first, GV_robot_health), 1);
    EXPECT_EQ(Get(first, GV_alpha), 1);
    EXPECT_EQ(Get(second, GV_robot_health), 2);
    EXPECT_EQ(Get(second, GV_shake), 0);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), 10);
    EXPECT_EQ(SoundFrames(10, OBJ_ROBOT_MINI).size(), 1u);
    EXPECT_EQ(ram->direction, 210);
    EXPECT_EQ(Get(ram, GV_bounce), 1);
    EXPECT_EQ(Get(ram, GV_kick), 1) << "the ram's own Step ends the kick";
}

TEST_F(RobotHits, AnExplosionHurtsAgainInTheTenthStepAfterAHitAtTheEarliest) {
    GAME_START(StartRobots());
    CInstance* ram = Ram();
    CInstance* robot = Spawn(OBJ_ROBOT_MINI_PRO, 400, 800);
    Kick(robot, ram);
    std::vector<int32_t> hurt;
    for (int32_t step = 1; step <= 21; ++step) {
        const double health = Get(robot, GV_robot_health);
        Blast(robot);
        if (Get(robot, GV_robot_health) < health) hurt.push_back(step);
    }
    // The kick's flash needs the Draws of steps 1 to 10 to fade, so step 11 hurts. That blast's
    // flash is drawn in the same step already, so it is gone after step 20 and step 21 hurts
    // again.
    EXPECT_EQ(hurt, (std::vector<int32_t>{11, 21}))
        << "the flash of the kick, then each blast's, keeps it off";
}

TEST_F(RobotHits, TheScarecrowFadesInWobblesTwentyDrawsAfterTheFirstKickAndGoes) {
    GAME_START(StartRobots());
    CInstance* ram = Ram();
    CInstance* scarecrow = Spawn(OBJ_PUGALO, 400, 800);
    for (int32_t draw = 1; draw <= 11; ++draw) {
        Frames();
        EXPECT_NEAR(Get(scarecrow, GV_alpha), std::min(draw, 10) / 10.0, 1e-9) << "draw " << draw;
    }
    Blast(scarecrow);
    EXPECT_EQ(Get(scarecrow, GV_D), 0) << "explosions do not touch it";

    double shake = GameDriver::GlobalNumber(GV_view_shake);
    ram->SetDirection(90);
    Kick(scarecrow, ram);
    EXPECT_EQ(Get(scarecrow, GV_D), 1);
    EXPECT_EQ(Get(scarecrow, GV_Z), 20);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), shake + 10);
    EXPECT_EQ(ram->direction, 270);
    EXPECT_EQ(Get(ram, GV_bounce), 1);
    EXPECT_EQ(SoundFrames(10, OBJ_PUGALO).size(), 1u);
    Frames(5);
    EXPECT_EQ(Get(scarecrow, GV_Z), 15);
    shake = GameDriver::GlobalNumber(GV_view_shake);
    Kick(scarecrow, ram);
    EXPECT_EQ(Get(scarecrow, GV_Z), 15) << "a second kick keeps the countdown";
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), shake + 10);
    EXPECT_EQ(SoundFrames(10, OBJ_PUGALO).size(), 2u);
    // With the five frames before, this makes twenty Draws since the first kick: the countdown
    // stands at 0, and it takes one more Draw to remove the scarecrow.
    Frames(15);
    EXPECT_EQ(Get(scarecrow, GV_Z), 0);
    EXPECT_TRUE(Alive(scarecrow));
    Frames();
    EXPECT_FALSE(Alive(scarecrow)) << "the 21st Draw after the hit";
    EXPECT_EQ(GameDriver::Count(OBJ_RAM_TRAIL), 10);
}

} // namespace

namespace {

TEST_F(RobotHits, AKickIntoTwoRobotsHurtsOneAndTheRamReboundsOnce) {
    GAME_START(StartRobots());
    CInstance* ram = Ram();
    Frames(31); // the ram wakes
    // Minis rest at least 30 steps before a dash, so both stay in place for the 20 steps of this
    // test.
    CInstance* near = Spawn(OBJ_ROBOT_MINI, 1100, 540);
    CInstance* far = Spawn(OBJ_ROBOT_MINI, 1100, 550);
    driver.MoveMouse(1400, 540);
    driver.Press();
    int32_t turned = 0;
    for (int32_t step = 1; step <= 20; ++step) {
        const float before = ram->direction;
        Frames();
        if (step == 1) driver.Release();
        // A rebound turns the ram by 180 degrees, far beyond this limit; only the first such turn
        // is examined.
        if (turned == 0 && std::abs(ram->direction - before) > 90) {
            turned = step;
            EXPECT_EQ(Get(ram, GV_bounce), 1);
            EXPECT_TRUE(near->CollisionInstance(ram, true) && far->CollisionInstance(ram, true))
                << "both touch the ram";
        }
    }
    EXPECT_GT(turned, 0) << "the robots turned the kicking ram";
    // Each starts with 2, so one hit between them leaves 3, whichever robot took it.
    EXPECT_EQ(Get(near, GV_robot_health) + Get(far, GV_robot_health), 3) << "one of the two is hurt";
    EXPECT_EQ(SoundFrames(10).size(), 1u);
    EXPECT_EQ(SoundFrames(10)[0], 31 + turned);
    EXPECT_EQ(Get(ram, GV_bounce), 0) << "the rebound has ended";
}

} // namespace
