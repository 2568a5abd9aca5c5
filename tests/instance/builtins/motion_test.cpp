// The motion built-ins on solid-box worlds: 10 x 10 boxes with their origin at the top-left corner in
// a room of 640 x 480.
#include "base/numbers/random.h"
#include "instance/builtins/motion_builtins.h"
#include "instance/instance_world.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

#include <cmath>

using testvalues::Real;
using world::Object;

namespace {

class SizedRoom : public CRoomInstances {
  public:
    int32_t Width() const override { return 640; }
    int32_t Height() const override { return 480; }
};

class MotionTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        m_room = std::make_unique<SizedRoom>();
        Room_Current = m_room.get();
        Motion_InitRandomFunctions();
        Motion_InitFunctions();
        ObjectInfo wall = Object("wall");
        wall.solid = true;
        ASSERT_TRUE(LoadObjects({Object("mover"), wall, Object("ghost")}));
        m_box = BoxSprite(10, 10);
    }
    void TearDown() override {
        Function_FreeTable();
        InstanceWorld::TearDown();
    }

    CInstance* Place(int32_t object, float x, float y, int32_t sprite = -1) {
        CInstance* instance = Create(object, x, y);
        instance->SetSpriteIndex(sprite >= 0 ? sprite : m_box);
        return instance;
    }

    // Calls the built-in with self as self and other.
    static testvalues::Held Call(const char* name, CInstance* self, std::vector<RValue> args) {
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        return result;
    }

    int32_t m_box = -1;
};

// The instance ids of an array of references. The array is freed: this world runs without the
// collector, which would free it in the game.
std::vector<int32_t> Ids(testvalues::Held answer) {
    std::vector<int32_t> ids;
    RefDynamicArrayOfRValue* array = answer->arr;
    for (int32_t i = 0; i < RefArray_GetLength(array); ++i)
        ids.push_back(RefArray_GetItem(array, i)->v32);
    delete array;
    *answer = testvalues::Make(RVK_UNDEFINED);
    return ids;
}

TEST_F(MotionTest, ContactAndOutsideStepUpToAndOutOfSolids) {
    CInstance* mover = Place(0, 0, 0);
    Place(1, 50, 0);
    Place(2, 20, 0); // not solid: only the all form stops at it
    Call("move_contact_solid", mover, Reals({0, 0}));
    EXPECT_EQ(mover->x, 40);
    mover->SetPosition(0, 0);
    Call("move_contact_all", mover, Reals({0, 0}));
    EXPECT_EQ(mover->x, 10);
    mover->SetPosition(0, 100);
    Call("move_contact_solid", mover, Reals({0, 7}));
    EXPECT_EQ(mover->x, 7);
    mover->SetPosition(0, 100);
    Call("move_contact_solid", mover, Reals({0, 0})); // nothing in the way: 1000 steps
    EXPECT_EQ(mover->x, 1000);

    mover->SetPosition(52, 0);
    Call("move_contact_solid", mover, Reals({0, 0})); // not free where it stands: stays
    EXPECT_EQ(mover->x, 52);
    Call("move_outside_solid", mover, Reals({180, 0}));
    EXPECT_FLOAT_EQ(mover->x, 40);
    Call("move_outside_solid", mover, Reals({180, 0})); // already free: stays
    EXPECT_FLOAT_EQ(mover->x, 40);

    EXPECT_EQ(
        testvalues::ErrorOf([] {
            testvalues::Held result;
            BuiltinByName("move_contact_solid")(result.get(), nullptr, nullptr, 2, Reals({0, 0}).data());
        }),
        "current self is not an instance");
}

TEST_F(MotionTest, BouncesReverseTheBlockedComponents) {
    CInstance* mover = Place(0, 50, 50);
    Place(1, 30, 50);
    Place(1, 62, 50);
    mover->SetHSpeed(5);
    mover->SetVSpeed(2);
    Call("move_bounce_solid", mover, {testvalues::Bool(0)});
    EXPECT_EQ(mover->hspeed, -5);
    EXPECT_EQ(mover->vspeed, 2);

    // A floor below: only vspeed turns.
    CInstance* faller = Place(0, 200, 200);
    Place(1, 200, 212);
    faller->SetHSpeed(1);
    faller->SetVSpeed(4);
    Call("move_bounce_solid", faller, {testvalues::Bool(0)});
    EXPECT_EQ(faller->hspeed, 1);
    EXPECT_EQ(faller->vspeed, -4);

    // Advanced: heading straight down into the floor, it turns back up.
    faller->SetDirection(270);
    faller->SetSpeed(4);
    Call("move_bounce_solid", faller, {testvalues::Bool(1)});
    EXPECT_NEAR(faller->direction, 90, 1e-3);
}

TEST_F(MotionTest, SnapWrapTowardsAndMotion) {
    CInstance* mover = Place(0, 37, -3);
    Call("move_snap", mover, Reals({16, 0}));
    EXPECT_EQ(mover->x, 32);
    EXPECT_EQ(mover->y, -3);
    mover->SetPosition(-20, 500);
    Call("move_wrap", mover, {testvalues::Bool(1), testvalues::Bool(1), Real(10)});
    EXPECT_EQ(mover->x, 640);
    EXPECT_EQ(mover->y, 0);
    mover->SetPosition(0, 0);
    Call("move_towards_point", mover, Reals({0, 10, 3}));
    EXPECT_EQ(mover->direction, 270);
    EXPECT_EQ(mover->vspeed, 3);
    Call("motion_set", mover, Reals({180, 2}));
    EXPECT_EQ(mover->hspeed, -2);
    Call("motion_add", mover, Reals({90, 2}));
    EXPECT_EQ(mover->direction, 135);
}

TEST_F(MotionTest, MoveRandomIsReproducibleFromASeedAndSnaps) {
    CInstance* mover = Place(0, 0, 0);
    Place(1, 300, 200);
    std::vector<std::pair<float, float>> places[2];
    for (auto& run : places) {
        Random_SetSeed(1234);
        for (int i = 0; i < 5; ++i) {
            Call("move_random", mover, Reals({0, 0}));
            run.emplace_back(mover->x, mover->y);
            EXPECT_GE(mover->x, 0);
            EXPECT_LT(mover->x, 630);
        }
    }
    EXPECT_EQ(places[0], places[1]);
    Call("move_random", mover, Reals({32, 32}));
    EXPECT_EQ(std::fmod(mover->x, 32.0f), 0);
    EXPECT_EQ(std::fmod(mover->y, 32.0f), 0);
}

TEST_F(MotionTest, MoveAndCollideAnswersTheInstancesMetInFirstMetOrder) {
    // The straight way meets a; the first slide, up and to the right, meets b; the slide down and to
    // the right is free, and from there the mover slides along a's corner and on.
    CInstance* mover = Place(0, 0, 0);
    const int32_t block = BoxSprite(10, 20);
    CInstance* a = Place(1, 17.5f, -5, block);
    CInstance* b = Place(2, 8, -20, block);
    EXPECT_EQ(Ids(Call("move_and_collide", mover, Reals({40, 0, -3}))), (std::vector<int32_t>{a->id, b->id}));
    EXPECT_GT(mover->x, 17.5f); // past a's left side, below it
    EXPECT_GE(mover->y, 15);

    // Nothing in the way: the whole move, and an empty answer.
    CInstance* free = Place(0, 0, 300);
    EXPECT_TRUE(Ids(Call("move_and_collide", free, Reals({40, 30, -3}))).empty());
    EXPECT_FLOAT_EQ(free->x, 40);
    EXPECT_FLOAT_EQ(free->y, 330);
    // No move, and no target: empty answers, no movement.
    EXPECT_TRUE(Ids(Call("move_and_collide", free, Reals({0, 0, -3}))).empty());
    EXPECT_TRUE(Ids(Call("move_and_collide", free, Reals({5, 0, -4}))).empty());
    EXPECT_FLOAT_EQ(free->x, 40);

    // Moves of no finite length go nowhere.
    for (const double d : {std::nan(""), HUGE_VAL}) {
        EXPECT_TRUE(Ids(Call("move_and_collide", free, Reals({d, 0, -3}))).empty()) << d;
        EXPECT_TRUE(Ids(Call("move_and_collide", free, Reals({d, -d, -3}))).empty()) << d;
        EXPECT_FLOAT_EQ(free->x, 40) << d;
        EXPECT_FLOAT_EQ(free->y, 330) << d;
    }
    // Far more steps than the coordinates can hold: as many as can move the mover are taken, each
    // longer, and the move still ends at the block in its way.
    CInstance* fine = Place(0, 1000, 1000);
    CInstance* wall = Place(1, 1010, 990, block);
    EXPECT_EQ(Ids(Call("move_and_collide", fine, Reals({1, 0, -3, 2147483647}))), (std::vector<int32_t>{wall->id}));
    EXPECT_GE(fine->x, 1000);
    EXPECT_LE(fine->x, 1000.5f);
    // An offset of no finite direction slides as if none were given.
    Ids(Call("move_and_collide", fine, Reals({1, 0, -3, 4, std::nan(""), HUGE_VAL})));
    EXPECT_TRUE(std::isfinite(fine->x) && std::isfinite(fine->y));

    // With a limit on x the move stops short.
    CInstance* held = Place(0, 0, 400);
    Ids(Call("move_and_collide", held, Reals({40, 0, -3, 4, 0, 0, 10, -1})));
    EXPECT_FLOAT_EQ(held->x, 10);
    EXPECT_EQ(
        testvalues::ErrorOf([] {
            testvalues::Held result;
            BuiltinByName("move_and_collide")(result.get(), nullptr, nullptr, 3, Reals({1, 1, -3}).data());
        }),
        "Error:: move_and_collide::current self is not an instance");
}

} // namespace
