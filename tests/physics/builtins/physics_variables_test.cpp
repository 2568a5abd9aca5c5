/*
 * Checks the phy_* built-in variables by looking each record up by name in the global table and
 * calling its getter or setter on an instance. The fixture fills that table before a test and
 * empties it afterwards, so registrations do not carry over. Values go in and out in room units,
 * while the Box2D body behind the instance is inspected in metres, so a missing scale shows up on
 * one side. The same accessors are also tried without a world, without a body and inside a
 * collision event.
 */
#include "physics/physics_test_world.h"

#include "base/time/game_clock.h"
#include "physics/builtins/physics_variables.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"

#include <cmath>

class PhysicsVariablesTest : public PhysicsWorldTest {
  protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        Variable_BuiltIn_Free();
        PhysicsVariables_Register();
        ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        PhysicsWorldTest::TearDown();
    }
    static const BuiltinVariable& Record(const char* name) {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        // EXPECT_GE records a failure but does not stop the test, so an unknown name falls back to
        // record 0 instead of indexing the table with a negative id.
        return g_BuiltinVariables[id < 0 ? 0 : id];
    }
    static RValue Read(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out{};
        // Starting from RVK_UNSET lets a test tell a getter that wrote nothing from one that
        // answered undefined.
        out.kind = RVK_UNSET;
        Record(name).getter(self, index, &out);
        return out;
    }
    static bool Write(CInstance* self, const char* name, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        return Record(name).setter(self, ARRAY_INDEX_NONE, &value);
    }
};

TEST_F(PhysicsVariablesTest, ReadsAndWritesGoThroughTheBodyInRoomUnits) {
    MakeWorld(0.1f, 60);
    CInstance* box = Body(0, 100, 50, 5, 5, 1);
    EXPECT_NEAR(Read(box, "phy_position_x").val, 100, 1e-4);
    EXPECT_TRUE(Write(box, "phy_position_y", 80));
    // 80 pixels at 0.1 metres per pixel make 8 metres; the velocity of 30 below becomes 3 in the
    // same way.
    EXPECT_NEAR(BodyOf(box)->GetPosition().y, 8, 1e-5);
    EXPECT_TRUE(Write(box, "phy_rotation", 90));
    EXPECT_NEAR(Read(box, "phy_rotation").val, 90, 1e-4);
    EXPECT_TRUE(Write(box, "phy_linear_velocity_x", 30));
    EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().x, 3, 1e-5);
    EXPECT_EQ(Read(box, "phy_dynamic").val, 1);
    EXPECT_NEAR(Read(box, "phy_mass").val, 1, 1e-5);
    // 0.7 has to count as true here, although cutting it to an integer would give 0.
    EXPECT_TRUE(Write(box, "phy_bullet", 0.7));
    EXPECT_TRUE(BodyOf(box)->IsBullet());

    // Without a world the scaled reads are undefined and the scaled writes refused.
    CPhysicsWorld* world = World();
    // The world is only unhooked from the room, not destroyed, so the body stays alive and the
    // pointer must be put back below.
    m_room->world = nullptr;
    RValue read = Read(box, "phy_position_x");
    EXPECT_EQ(RValue_GetKind(&read), RVK_UNDEFINED);
    // Mass needs no pixel scale, so it can still be read from the body without a world.
    EXPECT_EQ(Read(box, "phy_mass").val, 1);
    EXPECT_EQ(testvalues::ErrorOf([&] { Write(box, "phy_position_x", 1); }),
              "Can not set any physics properties as physics has not been in this room.");
    m_room->world = world;
    CInstance* plain = Create(1);
    read = Read(plain, "phy_rotation");
    EXPECT_EQ(RValue_GetKind(&read), RVK_UNDEFINED);
    EXPECT_EQ(testvalues::ErrorOf([&] { Write(plain, "phy_rotation", 1); }),
              "Can not set the physics property for object \"o1\", as physics have not been enabled for this object.");
    read = Read(plain, "phy_collision_x", 0);
    EXPECT_EQ(RValue_GetKind(&read), RVK_UNDEFINED) << "no physics object: undefined, not unset";
}

// In a room without a physics world every physics write, scaled or not, is refused naming the room.
TEST_F(PhysicsVariablesTest, EveryWriteInARoomWithoutAWorldIsRefusedNamingTheRoom) {
    MakeWorld(0.1f, 60);
    CInstance* box = Body(0, 100, 50, 5, 5, 1);
    CPhysicsWorld* world = World();
    m_room->world = nullptr;
    for (const char* name : {"phy_rotation", "phy_angular_velocity", "phy_angular_damping", "phy_linear_damping",
                             "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_position_x", "phy_speed_y"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testvalues::ErrorOf([&] { Write(box, name, 1); }),
                  "Can not set any physics properties as physics has not been in this room.");
    }
    m_room->world = world;
    EXPECT_FALSE(BodyOf(box)->IsBullet()) << "nothing was written";
}

// The per-frame speeds use the game clock's rate as it is, a fractional one included.
TEST_F(PhysicsVariablesTest, PerFrameSpeedsUseTheWholeFrameRate) {
    const bool newer = g_LoadedGame.newerLayout;
    const double fps = GameClock_GetFps();
    g_LoadedGame.newerLayout = true;
    GameClock_SetFps(59.5);
    MakeWorld(0.1f, 60);
    CInstance* box = Body(0, 100, 50, 5, 5, 1);
    EXPECT_TRUE(Write(box, "phy_speed_x", 2));
    // 2 pixels a frame * 0.1 * 59.5 frames a second is 11.9 metres a second; a rate cut to 59
    // would give 11.8 and fail.
    EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().x, 2 * 0.1 * 59.5, 1e-4);
    EXPECT_NEAR(Read(box, "phy_speed_x").val, 2, 1e-5);
    EXPECT_NEAR(Read(box, "phy_speed").val, 2, 1e-5);
    GameClock_SetFps(fps);
    g_LoadedGame.newerLayout = newer;
}

TEST_F(PhysicsVariablesTest, CollisionPointsAreReadDuringTheCollisionEvent) {
    MakeWorld(0.1f, 60, 10.0f);
    CInstance* box = Body(0, 0, 0, 5, 5, 1);
    Body(1, 0, 10, 50, 5, 0);
    // None of these starting values satisfies the checks below, so a hook that never ran fails the
    // test.
    double points = -1, y = -1, normalY = 0;
    RValue unset{};
    Hook(1) = [&](CInstance* self, CInstance*) {
        if (self != box) return;
        points = Read(self, "phy_collision_points").val;
        y = Read(self, "phy_collision_y", 1).val;
        normalY = Read(self, "phy_col_normal_y", 0).val;
        // Two points have the indices 0 and 1, so index 2 is one past the end and the getter
        // leaves the value unset.
        unset = Read(self, "phy_collision_x", 2);
    };
    World()->Update(60, false, m_room.get());
    EXPECT_EQ(points, 2);
    // The upper box reaches down to 0 + 5 and the lower one up to 10 - 5, so they meet at y = 5.
    EXPECT_NEAR(y, 5, 0.1);
    // Only the size of the normal is checked, as its sign depends on the order of the two bodies.
    EXPECT_NEAR(std::fabs(normalY), 1, 1e-4);
    EXPECT_EQ(RValue_GetKind(&unset), RVK_UNSET);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  RValue out{};
                  Record("phy_col_normal_y").getter(box, -2, &out);
              }),
              "Invalid index passed to phy_col_normal_y -2");
}
