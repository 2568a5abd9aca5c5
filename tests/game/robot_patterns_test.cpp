// The enemies' creation and movement in the built game, fixed seed: what each kind's Create sets, the
// dash slowing to rest in single precision, the rest before a dash, the dash at the ram, the volleys
// and their timing, the walkers' walk, pause, shot and new heading, and the scarecrow's puffs.
#include "builtins/math/math_builtins.h"
#include "game/robots/robot_events.h"
#include "runtime/conversions/value_convert.h"
#include "robot_world.h"
#include "support/script_error.h"

#include <cmath>
#include <limits>
#include <set>

namespace {

// Follows the enemies' cycles of moving, resting, shooting and dashing step by step. GV_D is the
// hinge: a Step that finds the enemy at rest with D at 0 sets it to 1 and arms an alarm, and while
// D is 1 nothing is armed again. Alarm 0 ends the rest with a dash or a new heading, and alarm 2
// fires shots. An alarm set to n in step s runs in step s + n, before that step's own movement
// code, which is where the expected step numbers come from. SoundFrames gives the frames of the
// shots.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

using RobotPatterns = RobotWorld;

TEST_F(RobotPatterns, EachKindStartsAtRestWithItsCreateValues) {
    GAME_START(StartRobots());
    struct Row {
        int32_t object;
        double imageSpeed, health, shake, alpha, dead, d, shoot, s, z;
    };
    // A short name that keeps the table readable; it marks variables which the kind's Create
    // leaves unset.
    const double _ = kUnset;
    const Row rows[] = {
        {OBJ_PUGALO_PRO, 0.4, 5, 0, 0, 0, 0, _, _, _},
        {OBJ_PUGALO, 0.2, _, _, 0, _, 0, _, _, 0},
        {OBJ_ROBOT_MINI_PRO, 0.4, 15, 0, 0, 0, 0, _, _, _},
        {OBJ_ROBOT_PRO, 0.1, 15, 0, 0, 0, 0, _, -90, 1},
        {OBJ_ROBOT_FLY_BOSS, 0.3, 15, 0, 0, 0, 0, 6, _, _},
        {OBJ_ROBOT_FLY_INVISABLE, 0.01, 10, 0, 0, 0, 0, 10, _, _},
        {OBJ_ROBOT, 0.2, 2, 0, 0, 0, 0, _, -90, 1},
        {OBJ_ROBOT_FLY, 0.2, 2, 0, 0, 0, 0, 3, _, _},
        {OBJ_ROBOT_MINI, 0.2, 2, 0, 0, 0, 0, _, _, _},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Game_ObjectName(row.object));
        CInstance* enemy = Spawn(row.object, 300, 700);
        ASSERT_NE(enemy, nullptr);
        // Compared in single precision, since a value such as 0.4 kept as a float differs from the
        // double 0.4.
        EXPECT_FLOAT_EQ(static_cast<float>(Get(enemy, GV_image_speed)), static_cast<float>(row.imageSpeed));
        const std::pair<GameVariable, double> own[] = {{GV_robot_health, row.health},
                                                       {GV_shake, row.shake},
                                                       {GV_alpha, row.alpha},
                                                       {GV_dead, row.dead},
                                                       {GV_D, row.d},
                                                       {GV_shoot, row.shoot},
                                                       {GV_S, row.s},
                                                       {GV_Z, row.z}};
        for (const auto& [variable, expected] : own) {
            SCOPED_TRACE(g_GameVariableRecords[variable].name);
            // NaN equals nothing, itself included, so an unset variable needs this test in place
            // of EXPECT_EQ.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(Get(enemy, variable))) << "not set";
            else
                EXPECT_EQ(Get(enemy, variable), expected);
        }
        EXPECT_EQ(enemy->speed, 0);
        EXPECT_EQ(enemy->direction, 0);
        if (row.object == OBJ_PUGALO) {
            EXPECT_EQ(enemy->depth, -700) << "set once, from its y";
        }
        Remove(row.object);
    }
}

TEST_F(RobotPatterns, ADashSlowsToASinglePrecisionRemainderThatCountsAsRest) {
    GAME_START(StartRobots());
    struct Case {
        int32_t object;
        double dash;
        int32_t steps;
        double remainder;
    };
    // The steps are the dash speed divided by the slowing per step: 4 / 0.1 = 40 for the first, 4
    // / 0.05 = 80 for the minis and 15 / 0.1 = 150 for the boss. Rounding at each subtraction
    // leaves the remainder, which for the boss falls below zero.
    const Case cases[] = {
        {OBJ_PUGALO_PRO, 4, 40, 1.6e-6},
        {OBJ_ROBOT_MINI, 4, 80, 2.7e-6},
        {OBJ_ROBOT_MINI_PRO, 4, 80, 2.7e-6},
        {OBJ_ROBOT_FLY_BOSS, 15, 150, -2.1e-5},
    };
    std::vector<CInstance*> enemies;
    for (const Case& c : cases) {
        enemies.push_back(Spawn(c.object, 200, 200 + 200 * static_cast<double>(enemies.size())));
        // Setting the speed by hand stands for the dash, so no ram or alarm is needed and the
        // count starts at step 1.
        Set(enemies.back(), GV_speed, c.dash);
    }
    for (int32_t step = 1; step <= 151; ++step) {
        Frames();
        for (size_t i = 0; i < enemies.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(Game_ObjectName(c.object)) + " step " + std::to_string(step));
            if (step == c.steps) {
                EXPECT_NEAR(enemies[i]->speed, c.remainder, std::abs(c.remainder) * 0.1);
                // The step that reaches the remainder does not yet count as a stop; the next one
                // finds the enemy at rest.
                EXPECT_EQ(Get(enemies[i], GV_D), 0);
            } else if (step == c.steps + 1) {
                EXPECT_EQ(Get(enemies[i], GV_D), 1) << "at rest the next step arms the next action";
                EXPECT_NEAR(enemies[i]->speed, c.remainder, std::abs(c.remainder) * 0.1) << "no more slowing";
            }
        }
    }
}

TEST_F(RobotPatterns, RestsLastFrom30To90StepsAndVolleysStart30StepsAfterAStop) {
    GAME_START(StartRobots());
    std::vector<CInstance*> minis;
    // With 61 possible rests, 300 draws miss a given bound with a chance below one percent, and
    // the fixed seed keeps the outcome the same from run to run.
    for (int32_t i = 0; i < 300; ++i)
        minis.push_back(Spawn(OBJ_ROBOT_MINI, 100 + (i % 20) * 80, 100 + (i / 20) * 60));
    const int32_t flyers[] = {OBJ_ROBOT_FLY_BOSS, OBJ_ROBOT_FLY_INVISABLE, OBJ_ROBOT_FLY};
    std::vector<CInstance*> volleys;
    for (int32_t object : flyers)
        volleys.push_back(Spawn(object, 960, 1000));
    Frames();
    std::set<int32_t> rests;
    for (CInstance* mini : minis) {
        rests.insert(mini->alarm[0]);
        EXPECT_EQ(Get(mini, GV_D), 1);
    }
    // The set is ordered, so its first and last elements are the shortest and the longest rest.
    EXPECT_EQ(*rests.begin(), 30);
    EXPECT_EQ(*rests.rbegin(), 90) << "both bounds occur";
    for (CInstance* flyer : volleys) {
        EXPECT_EQ(flyer->alarm[2], 30);
        // A flyer shoots before it dashes: the dash alarm stays off until the volley is spent.
        EXPECT_EQ(flyer->alarm[0], -1);
    }
}

TEST_F(RobotPatterns, ADashAimsAtTheRamOfThatMomentAndWithoutARamTheEnemyStaysArmedForGood) {
    GAME_START(StartRobots());
    dropBullets = true;
    CInstance* alone = Spawn(OBJ_ROBOT_MINI, 300, 300);
    CInstance* flyer = Spawn(OBJ_ROBOT_FLY, 1600, 300);
    // Long enough for everything to run out: the flyer's last shot comes at 91, the dash is armed
    // at 121 and its alarm has run by 211 at the latest.
    Frames(300);
    EXPECT_EQ(alone->speed, 0);
    EXPECT_EQ(Get(alone, GV_D), 1);
    EXPECT_EQ(alone->alarm[0], -1) << "its dash alarm has run and nothing arms it again";
    EXPECT_EQ(SoundFrames(8, OBJ_ROBOT_FLY), (std::vector<int32_t>{31, 61, 91})) << "one volley, no more";
    EXPECT_EQ(Get(flyer, GV_D), 1);
    EXPECT_EQ(Get(flyer, GV_shoot), 3) << "refilled for a volley that never comes";
    EXPECT_EQ(flyer->alarm[0], -1);
    EXPECT_EQ(flyer->alarm[2], -1);

    CInstance* ram = Ram();
    CInstance* mini = Spawn(OBJ_ROBOT_MINI, 500, 300);
    float aim = -1;
    for (int32_t step = 0; step < 100 && mini->speed <= 0; ++step) {
        // Taken before each frame, so that after the loop it holds the direction from the
        // positions the dash itself started from.
        aim = Math_PointDirection(mini->x, mini->y, ram->x, ram->y);
        Frames();
    }
    ASSERT_GT(mini->speed, 0) << "dashes within 91 steps";
    // The alarm sets 4 and the Step of the same frame already takes off 0.05.
    EXPECT_FLOAT_EQ(mini->speed, 3.95f) << "4, slowed once in the step of the dash";
    EXPECT_FLOAT_EQ(mini->direction, aim);
    EXPECT_EQ(alone->speed, 0) << "an enemy armed without a ram waits on";
    // Starts at 1 because the step of the dash has slowed the mini once.
    int32_t slide = 1;
    // The limit lies above the remainder of about 2.7e-6, which would keep a comparison with 0
    // going.
    while (mini->speed > 1e-5 && slide < 100) {
        Frames();
        ++slide;
    }
    EXPECT_EQ(slide, 80) << "the dash slows to rest in 80 steps";
    Frames();
    EXPECT_EQ(Get(mini, GV_D), 1);
    EXPECT_GE(mini->alarm[0], 30);
    EXPECT_LE(mini->alarm[0], 90);
}

TEST_F(RobotPatterns, VolleysFireTheirBulletsThirtyStepsApartThenDash) {
    GAME_START(StartRobots());
    dropBullets = true;
    Ram();
    CInstance* boss = Spawn(OBJ_ROBOT_FLY_BOSS, 300, 200);
    CInstance* invisible = Spawn(OBJ_ROBOT_FLY_INVISABLE, 1600, 200);
    CInstance* fly = Spawn(OBJ_ROBOT_FLY, 960, 950);
    std::vector<int32_t> dashes[3];
    CInstance* flyers[3] = {boss, invisible, fly};
    int32_t bossRefill = 0, bossRest = 0;
    for (int32_t step = 1; step <= 760; ++step) {
        float before[3];
        for (int32_t i = 0; i < 3; ++i)
            before[i] = flyers[i]->speed;
        Frames();
        // Outside a dash the speed only falls or rests, so a rise of more than 1 within a frame
        // marks one.
        for (int32_t i = 0; i < 3; ++i)
            if (flyers[i]->speed > before[i] + 1) dashes[i].push_back(step);
        // Caught in the frame that arms it, while alarm 0 still holds the full rest; later frames
        // count it down.
        if (bossRefill == 0 && boss->alarm[0] >= 0) bossRefill = step, bossRest = boss->alarm[0];
    }
    const std::vector<int32_t> bossShots = SoundFrames(8, OBJ_ROBOT_FLY_BOSS);
    ASSERT_GE(bossShots.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(bossShots.begin(), bossShots.begin() + 6),
              (std::vector<int32_t>{31, 61, 91, 121, 151, 181}));
    EXPECT_EQ(bossRefill, 211) << "the seventh run of Alarm 2 fires nothing and arms the dash";
    ASSERT_FALSE(dashes[0].empty());
    // The rest is 30 to 90 steps, so the dash falls in steps 241 to 301.
    EXPECT_EQ(dashes[0][0], 211 + bossRest);
    EXPECT_GE(dashes[0][0] - 1, 240);
    EXPECT_LE(dashes[0][0] - 1, 300);

    // Shots between two dashes, per volley.
    auto volleys = [&](int32_t object, const std::vector<int32_t>& dash) {
        std::vector<int32_t> counts;
        size_t next = 0;
        int32_t count = 0;
        for (int32_t shot : SoundFrames(8, object)) {
            while (next < dash.size() && shot > dash[next]) {
                counts.push_back(count);
                count = 0;
                ++next;
            }
            ++count;
        }
        counts.push_back(count);
        return counts;
    };
    const std::vector<int32_t> invisibleVolleys = volleys(OBJ_ROBOT_FLY_INVISABLE, dashes[1]);
    ASSERT_GE(invisibleVolleys.size(), 2u);
    EXPECT_EQ(invisibleVolleys[0], 10);
    EXPECT_EQ(invisibleVolleys[1], 8) << "the refill is 8, not the first volley's 10";
    const std::vector<int32_t> flyVolleys = volleys(OBJ_ROBOT_FLY, dashes[2]);
    ASSERT_GE(flyVolleys.size(), 2u);
    EXPECT_EQ(flyVolleys[0], 3);
    EXPECT_EQ(flyVolleys[1], 3);
    EXPECT_GE(volleys(OBJ_ROBOT_FLY_BOSS, dashes[0]).size(), 2u);
    EXPECT_EQ(volleys(OBJ_ROBOT_FLY_BOSS, dashes[0])[1], 6);
}

TEST_F(RobotPatterns, WalkersWalkPauseFireAndHeadFreelyNearTheZoneElseBackToItsCentre) {
    GAME_START(StartRobots());
    dropBullets = true;
    CInstance* inside = Spawn(OBJ_ROBOT, 860, 500);
    CInstance* outside = Spawn(OBJ_ROBOT_PRO, 1700, 1000);
    CInstance* left = Spawn(OBJ_ROBOT, 700, 620);
    left->SetDirection(180);
    const float start = inside->x;
    for (int32_t step = 1; step <= 241; ++step) {
        Frames();
        SCOPED_TRACE("step " + std::to_string(step));
        // The phase climbs by 1 a step from -90, and the speed is lengthdir_x(2, phase): 2 at
        // phase 0 in step 90, and 0 at phase 90 in step 180.
        if (step <= 180) {
            EXPECT_EQ(Get(inside, GV_S), -90 + step);
            EXPECT_EQ(Get(inside, GV_D), 0);
            EXPECT_EQ(Get(left, GV_Z), step < 180 ? -1 : 1) << "faces its way, right when still";
        }
        if (step == 90) {
            EXPECT_EQ(inside->speed, 2) << "the peak of the pulse";
        }
        if (step == 180) {
            EXPECT_EQ(inside->speed, 0);
        }
        // The first step of the pause arms both alarms: the shot comes at 181 + 30 = 211, the new
        // heading at 181 + 60 = 241.
        if (step == 181) {
            EXPECT_EQ(Get(inside, GV_D), 1);
            EXPECT_EQ(inside->alarm[2], 30);
            EXPECT_EQ(inside->alarm[0], 60);
            EXPECT_EQ(Get(inside, GV_Z), 1);
        }
        if (step == 240) {
            EXPECT_EQ(Get(outside, GV_D), 1);
            // Read before the frame that turns the walker; it stands still in the pause, so the
            // direction is the one its alarm will compute.
            const float home = Math_PointDirection(outside->x, outside->y, 960, 540);
            Frames();
            EXPECT_FLOAT_EQ(outside->direction, home) << "wholly outside the ellipse: back to the centre";
            break;
        }
    }
    // The pulse adds up to about 229 pixels over the 180 steps, so 200 is passed only by a whole
    // walk.
    EXPECT_GT(inside->x, start + 200) << "the first walk goes right";
    EXPECT_EQ(Get(inside, GV_D), 0);
    EXPECT_EQ(Get(inside, GV_S), -89) << "the new walk began in the step of the new heading";
    EXPECT_EQ(inside->direction, std::floor(inside->direction)) << "a random whole heading";
    // Two walkers of this kind, inside and left, fire in the same step.
    EXPECT_EQ(SoundFrames(9, OBJ_ROBOT), (std::vector<int32_t>{211, 211})) << "30 steps into the pause";
    EXPECT_EQ(SoundFrames(9, OBJ_ROBOT_PRO), std::vector<int32_t>{211});
}

// A walk phase that a debugger writes, within or beyond the float range, is narrowed as every script
// number kept as a float is: the walker's speed is lengthdir_x of the narrowed phase (NaN for a phase at
// the float range's end, as lengthdir_x answers there).
TEST_F(RobotPatterns, AWalkPhaseADebuggerWritesGivesTheSpeedOfItsNarrowedPhase) {
    GAME_START(StartRobots());
    CInstance* walker = Spawn(OBJ_ROBOT, 860, 500);
    for (const double phase : {-1e300, -1e38, -45.5}) {
        SCOPED_TRACE(phase);
        Set(walker, GV_S, phase);
        Frames();
        // The Step adds 1 to the phase before using it: -45.5 becomes -44.5, giving a speed of
        // about 1.43.
        const float expected = Math_LengthDirX(2, Double_ToFloat(phase + 1));
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(walker->speed)) << walker->speed;
        } else {
            EXPECT_EQ(walker->speed, expected);
        }
    }
}

TEST_F(RobotPatterns, AWalkerChoosingAHeadingWithoutAZoneRaisesTheMissingInstanceError) {
    GAME_START(StartRobots());
    CInstance* walker = Spawn(OBJ_ROBOT, 400, 900);
    Remove(OBJ_ZONE);
    // The alarm's event is called directly, which spares the 241 steps until a walker would choose
    // a heading by itself.
    EXPECT_EQ(testvalues::ErrorOf([&] { kvl_Object_obj_ROBOT_Alarm_0(walker, walker); }),
              "Unable to find any instance for object index '10' name 'obj_ZONE'");
    EXPECT_EQ(Get(walker, GV_S), -90) << "nothing after the failed read";
}

TEST_F(RobotPatterns, TheScarecrowBurstsIntoTenPuffsAroundItsFeet) {
    GAME_START(StartRobots());
    CInstance* scarecrow = Spawn(OBJ_PUGALO, 400, 800);
    // Destroyed between frames, so the puffs are still where they were created: up to 40 pixels to
    // either side of x 400 and up to 100 above y 800.
    Instance_Destroy(scarecrow);
    const std::vector<CInstance*> puffs = Live(OBJ_RAM_TRAIL);
    for (CInstance* i : puffs) {
        EXPECT_GE(i->x, 360);
        EXPECT_LE(i->x, 440);
        EXPECT_GE(i->y, 700);
        EXPECT_LE(i->y, 800);
    }
    EXPECT_EQ(puffs.size(), 10u);
}

} // namespace
