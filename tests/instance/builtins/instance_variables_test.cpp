/*
 * Checks the getters and setters behind the built-in instance variables by looking up each record
 * by name and calling it directly on one instance. The fixture fills the variable table, then
 * creates the instance, and its small helpers turn reads and writes into plain numbers. The tests
 * cover how written numbers are converted, limited or refused, and what a write changes elsewhere,
 * such as the bounding box, the depth list or the path state.
 */
#include "instance/builtins/instance_variables.h"
#include "instance/instance_world.h"
#include "instance/skeletal_sprite.h"
#include "physics/builtins/physics_variables.h"
#include "physics/physics_world.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "support/script_error.h"

#include <cmath>
#include <limits>

using world::Object;

namespace {

class InstanceVariablesTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        ASSERT_TRUE(LoadObjects({Object("obj_ball")}));
        Variable_BuiltIn_Init();
        InstanceVariables_RegisterMotion();
        InstanceVariables_RegisterImage();
        InstanceVariables_RegisterPath();
        PhysicsVariables_Register();
        InstanceVariables_RegisterLayer();
        // Taken after the last family is registered, so that the count covers them all, and before
        // the instance is created.
        g_InstanceBuiltinCount = g_BuiltinVariableCount;
        ball = Create(0);
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        InstanceWorld::TearDown();
    }

    static const BuiltinVariable& Record(const char* name) {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        // A name that is not found is reported, then entry 0 is used instead, so the lookup never
        // indexes the table with a negative id.
        return g_BuiltinVariables[id < 0 ? 0 : id];
    }
    RValue Read(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out{};
        // Starting from the unset kind, a getter that writes nothing cannot pass for one that
        // answered with a number.
        out.kind = RVK_UNSET;
        EXPECT_TRUE(Record(name).getter(ball, index, &out)) << name;
        return out;
    }
    double Number(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out = Read(name, index);
        EXPECT_EQ(RValue_GetKind(&out), RVK_NUMBER) << name;
        return out.val;
    }
    bool Write(const char* name, double number, int32_t index = ARRAY_INDEX_NONE) {
        RValue value{};
        RValue_SetReal(&value, number);
        // The setter's answer is returned unchecked, so tests of refused writes can use this
        // helper as well.
        return Record(name).setter(ball, index, &value);
    }

    CInstance* ball = nullptr;
};

TEST_F(InstanceVariablesTest, TruthRulesDifferBetweenFlagFamilies) {
    struct Case {
        const char* name;
        double written;
        double read;
    };
    // Values are chosen around each cut. visible takes -1 as true and 0.4 as false, whereas
    // timeline_running reads -1 and 0.5 as false and 1.5 as true. timeline_loop follows the first
    // kind, as its 0.7 reads as true.
    const Case cases[] = {
        {"visible", -1, 1},           {"visible", 0.4, 0},         {"solid", -1, 1},
        {"persistent", 0.6, 1},       {"timeline_running", -1, 0}, {"timeline_running", 0.5, 0},
        {"timeline_running", 1.5, 1}, {"timeline_loop", 0.7, 1},   {"drawn_by_sequence", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Write(c.name, c.written));
        EXPECT_EQ(Number(c.name), c.read) << c.name << " = " << c.written;
    }
}

// Single-precision fields written past the float range hold its largest value of that sign.
TEST_F(InstanceVariablesTest, FloatFieldsWrittenPastTheFloatRangeHoldItsEnds) {
    // A float converts to double exactly, so the limit can be compared for equality with the
    // number read back.
    const double largest = std::numeric_limits<float>::max();
    for (const char* name : {"x", "y", "hspeed", "friction", "image_xscale", "image_speed", "path_speed"}) {
        EXPECT_TRUE(Write(name, 1e300));
        EXPECT_EQ(Number(name), largest) << name;
        EXPECT_TRUE(Write(name, -1e300));
        EXPECT_EQ(Number(name), -largest) << name;
    }
}

TEST_F(InstanceVariablesTest, ImageSingleSwitchesBetweenAnimatingAndOneFrame) {
    ball->image_index = 1;
    ball->image_speed = 0.5f;
    // While image_speed is not zero the variable reads -1, whatever the frame. Writing a negative
    // number sets the speed to 1, not back to the earlier 0.5, and leaves the frame alone; writing
    // 2 fixes the frame and stops the animation.
    EXPECT_EQ(Number("image_single"), -1);
    Write("image_single", -3);
    EXPECT_EQ(ball->image_speed, 1);
    EXPECT_EQ(ball->image_index, 1);
    Write("image_single", 2);
    EXPECT_EQ(ball->image_index, 2);
    EXPECT_EQ(ball->image_speed, 0);
    EXPECT_EQ(Number("image_single"), 2);
    // A frame past the float range holds its largest value, as every other float field does.
    Write("image_single", 1e300);
    EXPECT_EQ(ball->image_index, std::numeric_limits<float>::max());
}

TEST_F(InstanceVariablesTest, DepthJoinsTheChangeListOnceAndOnlyWhenItChanges) {
    const float start = ball->depth;
    // Writing the present value queues nothing. The two real changes after it share one list
    // entry, and the last value counts.
    Write("depth", start);
    EXPECT_EQ(DepthChangedList.count, 0);
    Write("depth", start + 5);
    Write("depth", start + 9);
    EXPECT_EQ(DepthChangedList.count, 1);
    EXPECT_EQ(Number("depth"), start + 9);
}

TEST_F(InstanceVariablesTest, AlarmIndexOutsideTheTwelveIsAlarmZero) {
    // Index 15 falls back to alarm 0, and 7.9 is cut to 7. A read without an index also gets alarm
    // 0.
    Write("alarm", 7.9, 15);
    EXPECT_EQ(Instance_GetAlarm(ball, 0), 7);
    Write("alarm", 3, 4);
    EXPECT_EQ(Number("alarm", 4), 3);
    EXPECT_EQ(Number("alarm", ARRAY_INDEX_NONE), 7);
}

TEST_F(InstanceVariablesTest, BoundingBoxFollowsAWrittenPositionAndSpriteMeasuresScale) {
    const int32_t sprite = BoxSprite(10, 6);
    Sprite_Get(sprite)->xOrigin = 2;
    Write("sprite_index", sprite);
    Write("x", 50);
    // The origin is 2, so the left edge is 50 - 2 = 48. At scale 2 the width is 10 * 2 = 20 and
    // the offset 2 * 2 = 4. Sprite 99 does not exist, so the width reads 0.
    EXPECT_EQ(Number("bbox_left"), 48);
    Write("image_xscale", 2);
    EXPECT_EQ(Number("sprite_width"), 20);
    EXPECT_EQ(Number("sprite_xoffset"), 4);
    Write("sprite_index", 99);
    EXPECT_EQ(Number("sprite_width"), 0);
}

// A skeleton's polygons move with its frame: a new frame written to image_index or image_single moves the
// box (the skeleton's animation slides its root 30 to the right over a second).
TEST_F(InstanceVariablesTest, AFrameWrittenToASkeletalInstanceMovesItsBox) {
    g_LoadedGame.newerLayout = true;
    ball->SetSpriteIndex(world::SkeletalSprite(10, false));
    const double left = Number("bbox_left");
    for (const char* name : {"image_index", "image_single"}) {
        SCOPED_TRACE(name);
        Write(name, 15);
        EXPECT_GT(Number("bbox_left"), left + 5);
        // Going back to frame 0 must bring the box back too, which also gives the second name the
        // same starting point.
        Write(name, 0);
        EXPECT_NEAR(Number("bbox_left"), left, 1e-3);
    }
}

TEST_F(InstanceVariablesTest, PathWriteCreatesTheStateWithTimelineSpeedOne) {
    // Before any path write the reads give fixed defaults and create no state. The first write
    // creates it, which turns timeline_speed from -1 into 1 although only path_speed was written.
    EXPECT_EQ(Number("path_speed"), 0);
    EXPECT_EQ(Number("timeline_speed"), -1);
    EXPECT_EQ(Number("path_index"), -1);
    Write("path_speed", 3);
    EXPECT_EQ(Number("path_speed"), 3);
    EXPECT_EQ(Number("timeline_speed"), 1);
    // A position of 4 is held to the upper end, 1, and a timeline index of 2.5 is cut to 2.
    Write("path_position", 4);
    EXPECT_EQ(Number("path_position"), 1);
    Write("timeline_index", 2.5);
    EXPECT_EQ(Number("timeline_index"), 2);
}

TEST_F(InstanceVariablesTest, IdIsAReferenceToTheInstance) {
    RValue id = Read("id");
    EXPECT_EQ(RValue_GetKind(&id), RVK_REF);
    // The id is made unsigned before it is widened, so a negative one could not spread its sign
    // bits into the tag.
    EXPECT_EQ(static_cast<uint64_t>(id.v64), 0x7FF8000000000000ull | static_cast<uint32_t>(ball->id));
    // A null setter is how the table marks a variable as read-only.
    EXPECT_EQ(Record("id").setter, nullptr);
    EXPECT_EQ(Number("object_index"), 0);
}

TEST_F(InstanceVariablesTest, PhysicsWithoutPhysicsReadsUndefinedAndRefusesWrites) {
    for (const char* name : {"phy_speed_x", "phy_rotation", "phy_collision_points"}) {
        RValue read = Read(name);
        EXPECT_EQ(RValue_GetKind(&read), RVK_UNDEFINED) << name;
    }
    // The room is asked before the instance: a room without a world refuses every scaled write.
    EXPECT_EQ(testvalues::ErrorOf([&] { Write("phy_speed_x", 1); }),
              "Can not set any physics properties as physics has not been in this room.");
    // With a world in the room the first check passes, and the refusal now comes from the
    // instance, which has no physics of its own.
    m_room->world = new CPhysicsWorld(0.1f, 60);
    EXPECT_EQ(
        testvalues::ErrorOf([&] { Write("phy_speed_x", 1); }),
        "Can not set the physics property for object \"obj_ball\", as physics have not been enabled for "
        "this object.");
    delete m_room->world;
    // Cleared right after the delete, so that tearing down the room does not meet a freed world.
    m_room->world = nullptr;
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  RValue out{};
                  Record("phy_collision_x").getter(ball, -1, &out);
              }),
              "Invalid index passed to phy_collision_x -1");
    Room_Current = nullptr;
    EXPECT_TRUE(Write("phy_speed_x", 1)); // nothing to scale by without a room
    // TearDown expects the fixture's room to be current again, so it is restored within the test.
    Room_Current = m_room.get();
}

TEST_F(InstanceVariablesTest, WithoutARoomTheLayerIsOnlyStored) {
    EXPECT_EQ(Number("layer"), -1);
    // The number is cut to 5 and kept in layerId, with no layer looked up.
    Write("layer", 5.7);
    EXPECT_EQ(ball->layerId, 5);
    ball->flags |= INSTANCE_ON_LAYER;
    EXPECT_EQ(Number("layer"), -1); // no current room: no user layer has that id
}

} // namespace
