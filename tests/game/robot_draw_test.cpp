// What the enemies' Draw events put on the screen of the built game: the walker's legs stand in their
// first frame while it is still and take the current one when it moves; a hit lights a robot up
// through its additive copy, which the invisible flyer shows only while it dies; view shake by the
// order of an explosion and a hit in one step.
#include "app_surface_pixels.h"
#include "robot_world.h"

#include <cmath>
#include <cstdlib>

namespace {

class RobotDraw : public RobotWorld {
  protected:
    // Whether the pixel at (x, y) differs clearly from the one at the reference point.
    static bool Drawn(const AppSurfacePixels& picture, float x, float y, float refX, float refY) {
        const std::vector<int> at = picture.At(static_cast<int>(x), static_cast<int>(y));
        const std::vector<int> ref = picture.At(static_cast<int>(refX), static_cast<int>(refY));
        int distance = 0;
        for (size_t k = 0; k < at.size() && k < ref.size(); ++k)
            distance += std::abs(at[k] - ref[k]);
        return distance > 30;
    }

    static int Brightness(const AppSurfacePixels& picture, float x, float y) {
        const std::vector<int> at = picture.At(static_cast<int>(x), static_cast<int>(y));
        return at.empty() ? 0 : at[0] + at[1] + at[2];
    }
};

TEST_F(RobotDraw, AStillWalkerShowsTheFirstFrameOfItsLegsAMovingOneItsCurrentFrame) {
    GAME_START(StartRobots());
    CInstance* walker = Spawn(OBJ_ROBOT, 300, 950);
    Set(walker, GV_D, 1); // pausing: its Step leaves the speed alone
    for (const float speed : {0.0f, 1.0f}) {
        SCOPED_TRACE(speed == 0 ? "still" : "moving");
        walker->SetSpeed(speed);
        walker->image_index = 0.8f; // frame 1 once the step has advanced it
        Frames();
        const AppSurfacePixels picture = AppSurfacePixels::Read();
        ASSERT_FALSE(picture.rgba.empty());
        // 32 pixels above the feet the first frame's left leg stands 15 to 25 pixels left of the
        // centre; the second frame's leans in, 8 to 18 pixels left of it.
        const float x = walker->x, y = walker->y - 32;
        EXPECT_EQ(Drawn(picture, x - 22, y, x - 60, y), speed == 0);
        EXPECT_EQ(Drawn(picture, x - 10, y, x - 60, y), speed != 0);
    }
}

TEST_F(RobotDraw, AHitLightsARobotUpTheInvisibleFlyerOnlyWhileItDies) {
    GAME_START(StartRobots());
    dropBullets = true;
    CInstance* ram = Ram();
    CInstance* mini = Spawn(OBJ_ROBOT_MINI, 400, 950);
    CInstance* ghost = Spawn(OBJ_ROBOT_FLY_INVISABLE, 1500, 950);
    Frames(2);
    AppSurfacePixels picture = AppSurfacePixels::Read();
    const int miniBefore = Brightness(picture, mini->x, mini->y - 20);
    const int ghostBefore = Brightness(picture, ghost->x, ghost->y - 40);
    Kick(mini, ram);
    Kick(ghost, ram);
    Frames();
    picture = AppSurfacePixels::Read();
    EXPECT_GT(Brightness(picture, mini->x, mini->y - 20), miniBefore + 100) << "the flash";
    EXPECT_NEAR(Brightness(picture, ghost->x, ghost->y - 40), ghostBefore, 30) << "no flash while alive";
    EXPECT_NEAR(Get(ghost, GV_alpha), 0.9, 1e-9) << "its flash level fades all the same";

    Set(ghost, GV_robot_health, 0);
    Frames(10);
    Kick(ghost, ram);
    Frames(59);
    Remove(OBJ_ROBOT_DEAD_TRAIL); // its smoke out of the way for the last picture
    ghost->alarm[1] = -1;
    Frames();
    picture = AppSurfacePixels::Read();
    EXPECT_GT(Brightness(picture, ghost->x, ghost->y - 40), ghostBefore + 60) << "the dying glow";
}

// A wobble amplitude that a debugger writes, NaN or beyond the 64-bit range, draws as irandom_range
// takes such bounds: NaN as no wobble, a huge one within the 64-bit range.
TEST_F(RobotDraw, AnyShakeADebuggerWritesGivesAWobbleAngle) {
    GAME_START(StartRobots());
    CInstance* robot = Spawn(OBJ_ROBOT_PRO, 400, 950);
    for (const double shake : {std::nan(""), 1e300, -1e300}) {
        SCOPED_TRACE(shake);
        Set(robot, GV_shake, shake);
        Frames();
        const double angle = Get(robot, GV_ZZ);
        EXPECT_TRUE(std::isnan(shake) ? angle == 0 : std::fabs(angle) <= 9.3e18) << angle;
    }
}

TEST_F(RobotDraw, AnExplosionAndAHitInOneStepShakeTheViewBy20Or30ByTheirOrder) {
    GAME_START(StartRobots());
    CInstance* ram = Ram();
    CInstance* robot = Spawn(OBJ_ROBOT_PRO, 400, 950);
    Kick(robot, ram);
    Spawn(OBJ_BOOM, 1600, 950);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), 20) << "the explosion sets, after the hit added";
    Spawn(OBJ_BOOM, 1600, 950);
    Kick(robot, ram);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), 30) << "the hit adds to the explosion's";
}

} // namespace
