/*
 * Tests of the physics world as a room drives it: how a frame is cut into sub-steps, how bodies
 * are written back to instances, and how contacts become collision events. A typical test loads
 * objects with chosen collision partners, makes a world, places bodies so that they touch or not,
 * calls Update and then reads the instances, the event log or the recorded steps. Update runs its
 * sub-steps first, gathering contact records, and only then runs the collision events, so a hook
 * sees the whole frame's manifolds. State outside the world, such as the step list, the step
 * observer, the game clock and the loaded game's layout flag, outlives a world, so tests clear or
 * restore what they touch. Tests that make several worlds delete the old one and null the room's
 * pointer before making the next.
 */
#include "physics/physics_test_world.h"

#include "base/time/game_clock.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "physics/physics_debug_draw.h"
#include "runtime/state/loaded_game.h"

#include "support/console_capture.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The list is a function's static, so it keeps its steps from one case and one test to the next:
// clear it just before the Update to be measured.
std::vector<float>& Steps() {
    static std::vector<float> steps;
    return steps;
}

// The step observer is handed over as a plain function, with no state of its own, which is why the
// steps go into a shared list. The fixture's TearDown takes the observer out again.
void RecordStep(float step) {
    Steps().push_back(step);
}

} // namespace

// A frame covers updateSpeed / roomSpeed steps of 1 / updateSpeed seconds; the fraction left over
// becomes one shorter last step. A room speed of 0 or below gives no step at all.
TEST_F(PhysicsWorldTest, SubStepsCoverTheUpdateSpeedsShareOfAFrame) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        std::vector<float> steps;
    };
    // For 100 at 30 the ratio is 3.33: three full steps of 0.01 and a last one of 0.33 / 100,
    // about 0.0033, which add up to 1/30 second. For 30 at 60 the ratio is 0.5, so the only step
    // is the short one, 0.5 / 30.
    const Case cases[] = {
        {60, 60, {1.0f / 60}},
        {30, 60, {0.5f / 30}},
        {60, 30, {1.0f / 60, 1.0f / 60}},
        {100, 30, {1.0f / 100, 1.0f / 100, 1.0f / 100, (100.0f / 30 - 3) / 100}},
        {60, 0, {}},
        {60, -5, {}},
    };
    Physics_SetStepObserver(RecordStep);
    for (const Case& c : cases) {
        MakeWorld(0.1f, c.updateSpeed);
        Steps().clear();
        World()->Update(c.roomSpeed, false, m_room.get());
        // The count is asserted before the loop indexes Steps() by the expected count, which would
        // otherwise read past the end of a shorter list.
        ASSERT_EQ(Steps().size(), c.steps.size()) << c.updateSpeed << " at " << c.roomSpeed;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_NEAR(Steps()[i], c.steps[i], 1e-6f) << c.updateSpeed << " at " << c.roomSpeed;
        delete World();
        // TearDown deletes the room's world too, so a pointer left here would be deleted twice.
        m_room->world = nullptr;
    }
}

// A ratio past float's whole numbers once looped for ever; a huge one takes the bounded count of full
// steps, and the bound still leaves room for a ratio just below it.
TEST_F(PhysicsWorldTest, AHugeUpdateSpeedTakesABoundedCountOfSteps) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        size_t steps;
    };
    // The last ratio is the bound less 1/30: one full step fewer than the bound, plus a partial
    // one, which together make exactly the bound. The first two are far past it and are cut to the
    // same count.
    const Case cases[] = {
        {INT32_MAX, 60, kPhysicsMaxStepsPerFrame},
        {INT32_MAX, 1, kPhysicsMaxStepsPerFrame},
        {kPhysicsMaxStepsPerFrame * 30 - 1, 30, kPhysicsMaxStepsPerFrame},
    };
    Physics_SetStepObserver(RecordStep);
    for (const Case& c : cases) {
        MakeWorld(0.1f, c.updateSpeed);
        Steps().clear();
        World()->Update(c.roomSpeed, false, m_room.get());
        ASSERT_EQ(Steps().size(), c.steps) << c.updateSpeed << " at " << c.roomSpeed;
        // The bound limits how many steps are taken, not their length: a step still lasts 1 /
        // updateSpeed, so a capped frame covers less time than the room's frame.
        EXPECT_FLOAT_EQ(Steps().front(), 1.0f / static_cast<float>(c.updateSpeed));
        delete World();
        m_room->world = nullptr;
    }
}

// Iterations past the bound once kept a step solving for minutes; they solve as the bound does.
TEST_F(PhysicsWorldTest, HugeIterationsSolveAsTheBound) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    std::vector<float> ys;
    // Both runs use the same placement, gravity and frame count, so the asked iterations are the
    // only difference between them.
    for (int32_t iterations : {INT32_MAX, kPhysicsMaxIterations}) {
        MakeWorld(0.1f, 60, 10.0f);
        World()->iterations = iterations;
        CInstance* box = Body(0, 100, 100, 5, 5, 1);
        Body(0, 100, 111, 50, 5, 0); // a floor it rests on
        for (int i = 0; i < 3; ++i)
            World()->Update(60, false, m_room.get());
        ys.push_back(box->y);
        delete World();
        m_room->world = nullptr;
    }
    // Equality is exact on purpose: if the huge count is cut to the bound, the two runs do the
    // same arithmetic and end on the same bits.
    EXPECT_EQ(ys[0], ys[1]);
}

// Checks that pausing stops the step, the write-back and the update of the previous position, and
// that the body goes on from its own place once the pause ends.
TEST_F(PhysicsWorldTest, APausedWorldNeitherStepsNorWritesBack) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* ball = Body(0, 100, 100, 5, 0, 1);
    CPhysicsObject* object = Physics_ObjectOf(ball);
    // Positions and velocities given to the physics object are in metres: this moves the body from
    // (10, 10) to (20, 20), while the instance stays at 100 pixels until a write-back.
    object->SetPosition(20, 20);
    object->SetLinearVelocity(60, 0);
    World()->paused = true;
    Physics_SetStepObserver(RecordStep);
    Steps().clear();
    World()->Update(60, false, m_room.get());
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(ball->x, 100);
    // The body already stands at 20, so a value of 10 shows that the paused Update left the
    // previous position alone.
    EXPECT_NEAR(object->previousX, 10, 1e-5);
    World()->paused = false;
    World()->Update(60, false, m_room.get());
    // One step of 1/60 second at 60 metres per second adds 1 metre: 20 + 1 = 21 metres, or 210
    // pixels at scale 0.1.
    EXPECT_NEAR(ball->x, 210, 1e-3);
    // The previous position is where the body was before the step.
    EXPECT_NEAR(object->previousX, 20, 1e-5);
    EXPECT_NEAR(object->previousY, 20, 1e-5);
}

// The frame's motion phase steps at the game clock's whole rate in games of the newer layout, at the
// room's speed otherwise (0 here, which steps nothing).
TEST_F(PhysicsWorldTest, TheMotionPhaseStepsAtTheGameClockOrTheRoomSpeed) {
    // No world has been made yet, and the phase reports that by returning false. Below it returns
    // true even when it takes no step, so the result does not tell whether time passed.
    EXPECT_FALSE(Physics_MotionPhase(m_room.get(), false));
    MakeWorld(0.1f, 60);
    Physics_SetStepObserver(RecordStep);
    // The fraction makes the whole rate visible: 60 / 30 gives two full steps, while 60 / 30.9
    // would give one full step and a shorter one.
    GameClock_SetFps(30.9);
    Steps().clear();
    EXPECT_TRUE(Physics_MotionPhase(m_room.get(), false));
    EXPECT_TRUE(Steps().empty());
    g_LoadedGame.newerLayout = true;
    EXPECT_TRUE(Physics_MotionPhase(m_room.get(), false));
    // The layout flag and the clock are global and are not reset by the physics fixture's
    // TearDown, so both are put back before the last check.
    g_LoadedGame.newerLayout = false;
    GameClock_SetFps(0);
    EXPECT_EQ(Steps(), (std::vector<float>{1.0f / 60, 1.0f / 60}));
}

TEST_F(PhysicsWorldTest, WriteBackTurnsTheOffsetWithTheBodyAndNegatesTheAngle) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    // A circle placed with its centre 10 pixels right of the origin: the body sits at the centre.
    CInstance* wheel = Create(0, 50, 50);
    CPhysicsFixture* fixture = CPhysicsFixture::Create();
    fixture->SetCircleShape(0.5f);
    // The offset of -10 puts the body's centre at 50 + 10 = 60 pixels, or 6 metres, with the
    // instance's origin 10 pixels to its left.
    ASSERT_EQ(Physics_BindFixture(World(), fixture, wheel, -10, 0, true), 0);
    CInstance* ground = Body(0, 0, 300, 20, 2, 0); // static: written back too
    b2Body* body = BodyOf(wheel);
    EXPECT_NEAR(body->GetPosition().x, 6.0f, 1e-5);
    body->SetTransform(body->GetPosition(), kPhysicsPi / 2);
    // Values the write-back must replace: a static body does not move, so without them the checks
    // on the ground would pass even if it were skipped.
    ground->x = ground->y = -1;
    World()->Update(60, false, m_room.get());
    // The offset (-10, 0) turned by 90 degrees is (0, -10).
    EXPECT_NEAR(wheel->x, 60, 1e-3);
    // The body's centre is at (60, 50), and the turned offset (0, -10) brings the origin to (60,
    // 40).
    EXPECT_NEAR(wheel->y, 40, 1e-3);
    EXPECT_NEAR(wheel->image_angle, -90, 1e-3);
    // The instance was moved and turned, so its bounding box has to be marked as out of date.
    EXPECT_TRUE(wheel->flags & INSTANCE_BBOX_DIRTY);
    EXPECT_NEAR(ground->x, 0, 1e-4);
    EXPECT_NEAR(ground->y, 300, 1e-4);
}

// A body whose place or angle is no longer a finite number (spoiled through the library itself, as forces
// and gravity still can) leaves its instance where it last was, while the other bodies are written back.
TEST_F(PhysicsWorldTest, WriteBackLeavesTheInstanceOfABodyThatIsNotFinite) {
    // The lambdas capture nothing and so convert to the plain function pointer. The place 3e38 is
    // still a finite float in metres, but ten times that in pixels is not. The last two cases
    // start from a finite place and angle, and only the step spoils them.
    const struct {
        const char* name;
        void (*spoil)(CPhysicsObject* object);
    } cases[] = {
        {"x NaN", [](CPhysicsObject* o) { o->body->SetTransform(b2Vec2(std::nanf(""), 2), 0); }},
        {"y infinite", [](CPhysicsObject* o) { o->body->SetTransform(b2Vec2(2, -INFINITY), 0); }},
        {"angle NaN", [](CPhysicsObject* o) { o->body->SetTransform(o->body->GetPosition(), std::nanf("")); }},
        {"pixels past float", [](CPhysicsObject* o) { o->body->SetTransform(b2Vec2(3e38f, 2), 0); }},
        {"velocity infinite", [](CPhysicsObject* o) { o->body->SetLinearVelocity(b2Vec2(INFINITY, 0)); }},
        {"spin infinite", [](CPhysicsObject* o) { o->body->SetAngularVelocity(INFINITY); }},
    };
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* ball = Body(0, 100, 100, 5, 0, 1);
        CInstance* other = Body(0, 300, 300, 5, 0, 1);
        // An angle other than 0 shows whether the write-back touches the angle of an instance it
        // should leave alone.
        ball->SetImageAngle(30);
        Physics_ObjectOf(other)->SetLinearVelocity(60, 0);
        c.spoil(Physics_ObjectOf(ball));
        World()->Update(60, false, m_room.get());
        EXPECT_EQ(ball->x, 100);
        EXPECT_EQ(ball->y, 100);
        EXPECT_EQ(ball->image_angle, 30);
        // One metre in the step is 10 pixels, from 300 to 310: the bad body must not end the
        // write-back for those after it or before it.
        EXPECT_NEAR(other->x, 310, 1e-3);
        // The world is shared by all the cases, so both bodies go, or a spoiled one would be
        // stepped again in the next case.
        Physics_DestroyObject(ball);
        Physics_DestroyObject(other);
    }
}

TEST_F(PhysicsWorldTest, GravityWakesDynamicBodiesUnlessItIsZero) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* ball = Body(0, 0, 0, 5, 0, 1);
    // The body is put to sleep by hand, so only SetGravity can change its state between the
    // checks.
    BodyOf(ball)->SetAwake(false);
    World()->SetGravity(0, 0);
    EXPECT_FALSE(BodyOf(ball)->IsAwake());
    World()->SetGravity(0, 1);
    EXPECT_TRUE(BodyOf(ball)->IsAwake());
}

TEST_F(PhysicsWorldTest, AnAppliedForceActsInOneFrameOnlyWhetherOrNotTheWorldSteps) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    // With an update speed of 0 the frame takes no step, and the force must be dropped all the
    // same, not saved for the next frame that does.
    for (const int32_t updateSpeed : {60, 0}) {
        MakeWorld(0.1f, updateSpeed);
        CInstance* ball = Body(0, 0, 0, 5, 0, 1);
        Physics_ObjectOf(ball)->ApplyForce(0, 0, 100, 0);
        World()->Update(60, false, m_room.get());
        const float pushed = BodyOf(ball)->GetLinearVelocity().x;
        EXPECT_EQ(pushed > 0, updateSpeed > 0) << updateSpeed;
        // The second frame steps in both cases, so a force left over from the first would show as
        // a change of speed.
        World()->updateSpeed = 60;
        World()->Update(60, false, m_room.get());
        // The world has no gravity, so nothing else pushes the ball and its speed must be exactly
        // what the first frame left.
        EXPECT_EQ(BodyOf(ball)->GetLinearVelocity().x, pushed) << updateSpeed;
        delete World();
        m_room->world = nullptr;
    }
}

TEST_F(PhysicsWorldTest, CategoriesShareSlotsWithParentsAndLinkPartners) {
    // o0 collides with o1; o2 is a child of o0 with the same one partner; o3 has no events.
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}, {}, {}}, {-1, -1, 0, -1}));
    MakeWorld();
    // Starts as true so that the check below proves the call itself writes false.
    bool overflow = true;
    const int32_t first = World()->AssignCollisionCategory(0, &overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(World()->AssignCollisionCategory(2, &overflow), first);
    const int32_t partner = World()->AssignCollisionCategory(1, &overflow);
    EXPECT_NE(partner, first);
    // The link runs both ways: the mask of one slot holds the category bit of the other, whichever
    // of the two was assigned first.
    EXPECT_EQ(World()->categories[first].mask, World()->categories[partner].category);
    EXPECT_EQ(World()->categories[partner].mask, World()->categories[first].category);
    // An object without collision events needs no slot. It gets -1 with overflow still false,
    // which sets it apart from an object that found no slot free.
    EXPECT_EQ(World()->AssignCollisionCategory(3, &overflow), -1);
    EXPECT_FALSE(overflow);
}

TEST_F(PhysicsWorldTest, TheThirtyThirdObjectRaisesTheCategoryErrorAndCollidesWithNothing) {
    // Each object collides with itself alone, so no two have the same partners and none can share
    // a slot: 33 objects need 33 slots.
    std::vector<std::vector<int32_t>> partners;
    for (int32_t i = 0; i < 33; ++i)
        partners.push_back({i});
    ASSERT_TRUE(LoadPhysicsObjects(partners));
    MakeWorld();
    // These bodies use up the 32 slots. At 40 pixels apart and 10 wide they do not touch one
    // another.
    for (int32_t i = 0; i < 32; ++i)
        Body(i, 40.0f * i, 0, 5, 5, 1);
    // Slots 16 to 31 keep their bits: two touching instances of object 31 collide.
    CInstance* a = Body(31, 0, 500, 5, 5, 1);
    // Centres 9 pixels apart with half widths of 5 overlap by 1 pixel.
    CInstance* b = Body(31, 9, 500, 5, 5, 1);
    CInstance* extra = Create(32, 0, 1000);
    CPhysicsFixture* fixture = CPhysicsFixture::Create();
    fixture->SetBoxShape(0.5f, 0.5f);
    EXPECT_EQ(
        testvalues::ErrorOf([&] { Physics_BindFixture(World(), fixture, extra, 0, 0, false); }),
        "Unable to assign a collision category for object o32.\nConsider using parenting to reduce collision "
        "overheads where possible.");
    // The error is raised but the body remains, so the world has to step with a fixture that
    // carries no user data, as the Update below does.
    ASSERT_NE(BodyOf(extra), nullptr);
    EXPECT_EQ(BodyOf(extra)->GetFixtureList()->GetUserData().pointer, 0u);
    World()->Update(60, false, m_room.get());
    EXPECT_NE(std::find(Log().begin(), Log().end(), world::Entry(1, a->id)), Log().end());
    EXPECT_NE(std::find(Log().begin(), Log().end(), world::Entry(1, b->id)), Log().end());
}

TEST_F(PhysicsWorldTest, ATouchingPairGetsOneRecordOfAManifoldPerSubStepAndOneEventEachWay) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    // 90 updates at a room speed of 30 make three sub-steps. The box's bottom and the ground's top
    // both lie at y = 5, so the pair touches from the first one.
    MakeWorld(0.1f, 90, 10.0f);
    CInstance* box = Body(0, 0, 0, 5, 5, 1);
    CInstance* ground = Body(1, 0, 10, 50, 5, 0);
    int32_t manifolds = 0, points = 0;
    // The current contact is set only while the events run, so the hook copies what it needs.
    Hook(1) = [&](CInstance* self, CInstance*) {
        manifolds = World()->currentContact->count;
        points = World()->GetContactPointCount(self);
    };
    World()->Update(30, false, m_room.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{world::Entry(1, box->id), world::Entry(1, ground->id)}));
    EXPECT_EQ(manifolds, 3);
    // A box resting on its face has two points in a manifold, so three manifolds hold six.
    EXPECT_EQ(points, 6);
    EXPECT_EQ(World()->currentContact, nullptr);
}

TEST_F(PhysicsWorldTest, ManyPairsOverSubStepsKeepOneRecordEachWithAManifoldPerSubStep) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    // 180 updates at 60 make three sub-steps, with 40 separate pairs to be told apart in the
    // contact records.
    MakeWorld(0.1f, 180, 10.0f);
    constexpr int32_t kBoxes = 40;
    CInstance* ground = Body(1, 0, 10, 1000, 5, 0);
    std::map<int32_t, int32_t> boxEvents;
    std::vector<int32_t> manifolds, points;
    // Enters the ids with a count of 0 beforehand, so an event on an unexpected instance would
    // make the map larger than kBoxes. The boxes stand from -900 to 660, all over the ground,
    // which reaches 1000 pixels to either side.
    for (int32_t i = 0; i < kBoxes; ++i)
        boxEvents[Body(0, -900.0f + 40.0f * static_cast<float>(i), 0, 5, 5, 1)->id] = 0;
    Hook(1) = [&](CInstance* self, CInstance*) {
        // The ground has an event of its own for each pair; counting those too would double the
        // manifolds gathered here.
        if (self == ground) return;
        ++boxEvents[self->id];
        manifolds.push_back(World()->currentContact->count);
        points.push_back(World()->GetContactPointCount(self));
    };
    World()->Update(60, false, m_room.get());
    EXPECT_EQ(boxEvents.size(), static_cast<size_t>(kBoxes));
    for (const auto& [id, events] : boxEvents)
        EXPECT_EQ(events, 1) << "instance " << id;
    // One manifold per sub-step, and one more where the library's time-of-impact pass also solved the
    // pair; each box face holds two points.
    ASSERT_EQ(manifolds.size(), static_cast<size_t>(kBoxes));
    for (size_t i = 0; i < manifolds.size(); ++i) {
        EXPECT_TRUE(manifolds[i] == 3 || manifolds[i] == 4) << manifolds[i];
        EXPECT_EQ(points[i], 2 * manifolds[i]);
    }
    // The records last for one Update: they are emptied once their events have run.
    EXPECT_EQ(World()->contacts.Count(), 0);
}

TEST_F(PhysicsWorldTest, ContactPointsRunAcrossTheManifolds) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    // Two sub-steps, and a circle on a flat face has one point in a manifold, so the pair has two
    // points in all.
    MakeWorld(0.1f, 120, 10.0f);
    CInstance* ball = Body(0, 0, 0, 5, 0, 1);
    Body(1, 0, 10, 50, 5, 0);
    std::vector<float> ys;
    float normalY = 0;
    bool beyond = true;
    Hook(1) = [&](CInstance* self, CInstance*) {
        if (self != ball) return;
        const int32_t count = World()->GetContactPointCount(self);
        for (int32_t i = 0; i < count; ++i) {
            float x = 0, y = 0;
            World()->GetContactPoint(self, i, &x, &y);
            ys.push_back(y);
        }
        float x = 0;
        // Index 1 counts through the manifolds as the points do, so this is the normal of the
        // second one.
        World()->GetContactNormal(self, 1, &x, &normalY);
        // The index one past the last point must be refused. The coordinates are not wanted, so
        // both go into x.
        beyond = World()->GetContactPoint(self, count, &x, &x);
    };
    World()->Update(60, false, m_room.get());
    ASSERT_EQ(ys.size(), 2u); // two sub-steps, one point each: point 1 is the second manifold's
    EXPECT_NEAR(ys[0], 5, 0.1);
    EXPECT_NEAR(ys[1], 5, 0.1);
    // Only the size is checked, so the normal may point from either body to the other.
    EXPECT_NEAR(std::fabs(normalY), 1, 1e-4);
    EXPECT_FALSE(beyond);
}

TEST_F(PhysicsWorldTest, ANinthManifoldIsDroppedWithAWarning) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    // Nine sub-steps in one frame, one more than the eight manifolds that a record keeps.
    MakeWorld(0.1f, 60 * 9, 10.0f);
    Body(0, 0, 0, 5, 5, 1);
    Body(1, 0, 10, 50, 5, 0);
    int32_t manifolds = 0;
    Hook(1) = [&](CInstance*, CInstance*) { manifolds = World()->currentContact->count; };
    const std::string printed = DebugConsoleOutput([&] { World()->Update(60, false, m_room.get()); });
    EXPECT_EQ(manifolds, 8);
    EXPECT_NE(printed.find("WARNING: Too many manifolds in collision\n"), std::string::npos);
}

TEST_F(PhysicsWorldTest, ASensorReportsOnceWhenTheOverlapBegins) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    MakeWorld();
    CInstance* sensor = Body(0, 0, 0, 20, 20, 0, true);
    CInstance* ball = Body(1, 0, 0, 5, 0, 1);
    // Starts at -1 so that the 0 expected below also proves the hook ran.
    int32_t points = -1;
    Hook(1) = [&](CInstance* self, CInstance*) { points = World()->GetContactPointCount(self); };
    World()->Update(60, false, m_room.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{world::Entry(1, sensor->id), world::Entry(1, ball->id)}));
    EXPECT_EQ(points, 0);
    Log().clear();
    // The ball is still inside the sensor and nothing moves it, so these frames have an overlap
    // but no new beginning of one.
    World()->Update(60, false, m_room.get());
    World()->Update(60, false, m_room.get());
    EXPECT_TRUE(Log().empty());
}

TEST_F(PhysicsWorldTest, EventsRunOnlyWhereTheObjectHasOrInheritsThem) {
    // o0 has the event with o1; o1 has none; o2, a child of o0, inherits o0's.
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {}, {}}, {-1, -1, 0}));
    MakeWorld();
    CInstance* own = Body(0, 0, 0, 5, 5, 1);
    CInstance* inheriting = Body(2, 100, 0, 5, 5, 1);
    // The two instances of o1 stand 9 pixels from their partners, an overlap of 1 pixel, and the
    // pairs are 100 pixels apart. o1 must stay out of the log although it touches both.
    Body(1, 9, 0, 5, 5, 1);
    Body(1, 109, 0, 5, 5, 1);
    World()->Update(60, false, m_room.get());
    std::vector<std::string> log = Log();
    // The order in which the two pairs are reported is not part of what is tested, so both lists
    // are sorted.
    std::sort(log.begin(), log.end());
    std::vector<std::string> expected{world::Entry(1, own->id), world::Entry(1, inheriting->id)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(log, expected);
}

TEST_F(PhysicsWorldTest, MarkedOrDeadInstancesGetNoCollisionEvents) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    for (uint32_t flag : {uint32_t{INSTANCE_MARKED}, uint32_t{INSTANCE_DEAD}}) {
        MakeWorld(0.1f, 60, 10.0f);
        CInstance* box = Body(0, 0, 0, 5, 5, 1);
        Body(1, 0, 10, 50, 5, 0);
        World()->Update(60, false, m_room.get());
        // Proves that the pair does report events before the flag is set; otherwise the empty log
        // below would mean nothing.
        ASSERT_EQ(Log().size(), 2u);
        Log().clear();
        box->flags |= flag;
        World()->Update(60, false, m_room.get());
        // The flag is on the box only, yet the ground gets no event either: one such instance
        // silences the whole pair.
        EXPECT_TRUE(Log().empty()) << flag;
        box->flags &= ~flag;
        delete World();
        m_room->world = nullptr;
    }
}

TEST_F(PhysicsWorldTest, TheSweepDestroysTheBodiesOfDeadInstances) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* ball = Body(0, 0, 0, 5, 0, 1);
    ball->flags |= INSTANCE_DEAD;
    World()->Update(60, false, m_room.get());
    EXPECT_EQ(ball->physicsObject, nullptr);
    // The outer World() is the room's world and the inner one the library's, whose own count shows
    // that the body was really destroyed.
    EXPECT_EQ(World()->World()->GetBodyCount(), 0);
}

// An event that takes away the body of an instance of a pair still to be reported: that pair's record
// no longer names its fixtures and is skipped (AddressSanitizer watches the freed fixtures).
TEST_F(PhysicsWorldTest, AnEventDestroyingALaterPairsBodySkipsItsRecord) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    MakeWorld(0.1f, 60, 10.0f);
    CInstance* left = Body(0, 0, 0, 5, 5, 1);
    CInstance* leftGround = Body(1, 0, 10, 20, 5, 0);
    CInstance* right = Body(0, 500, 0, 5, 5, 1);
    CInstance* rightGround = Body(1, 500, 10, 20, 5, 0);
    // Either pair may be reported first, so the hook destroys the bodies of the other one. It runs
    // for both instances of that pair, and the second time it asks for bodies that are already
    // gone.
    Hook(1) = [&](CInstance* self, CInstance*) {
        const bool leftPair = self == left || self == leftGround;
        Physics_DestroyObject(leftPair ? right : left);
        Physics_DestroyObject(leftPair ? rightGround : leftGround);
    };
    World()->Update(60, false, m_room.get());
    // Only the two events of the first pair are left. The second of them still runs, as its own
    // bodies were not touched.
    ASSERT_EQ(Log().size(), 2u);
    const bool leftFirst = Log()[0] == world::Entry(1, left->id);
    EXPECT_EQ(Log()[1], world::Entry(1, leftFirst ? leftGround->id : rightGround->id));
}

TEST_F(PhysicsWorldTest, RemovingAnInstanceClearsItsFixturesFromTheContactRecords) {
    ASSERT_TRUE(LoadPhysicsObjects({{1}, {0}}));
    MakeWorld(0.1f, 60, 10.0f);
    CInstance* box = Body(0, 0, 0, 5, 5, 1);
    Body(1, 0, 10, 50, 5, 0);
    // Steps the library's world directly: this fills the contact records but neither reports nor
    // empties them, so the instance can be removed in between.
    World()->World()->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(World()->contacts.Count(), 1);
    m_room->DeleteInstance(box, true);
    // Which of the two fixtures belongs to the box is up to the library, so a cleared one on
    // either side will do.
    EXPECT_EQ(World()->contacts.At(0).fixtureA == nullptr || World()->contacts.At(0).fixtureB == nullptr,
              true);
    World()->Update(60, false, m_room.get());
    EXPECT_TRUE(Log().empty());
}

TEST_F(PhysicsWorldTest, DebugDrawFlagsMapToTheDrawersBits) {
    struct Case {
        uint32_t engine, drawer;
    };
    // Two engine bits, 16 and 32, have no drawer bit and give 0. With all bits set, only the
    // drawer's five remain, 0x1F.
    const Case cases[] = {{1, b2Draw::e_shapeBit}, {2, b2Draw::e_jointBit},        {8, b2Draw::e_aabbBit},
                          {64, b2Draw::e_pairBit}, {4, b2Draw::e_centerOfMassBit}, {16 | 32, 0},
                          {0xFFFFFFFFu, 0x1F}};
    for (const Case& c : cases)
        EXPECT_EQ(PhysicsDebug_DrawerFlags(c.engine), c.drawer) << c.engine;
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(1.0f, 0.5f, 0.25f)), 0x408000u);
}

TEST_F(PhysicsWorldTest, APausedWorldStillPushesKinematicBodiesAlongTheirPaths) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    const int32_t path = Path_Add();
    Path_Find(path)->AddPoint(0, 0, 100);
    Path_Find(path)->AddPoint(1000, 0, 100);
    Path_Find(path)->ComputeInternal();
    CInstance* lift = Body(0, 0, 0, 5, 5, 0);
    // The path moves only the kinematic body, so the type is set directly on the library's body
    // after binding.
    Physics_ObjectOf(lift)->body->SetType(b2_kinematicBody);
    CInstance* crate = Body(0, 0, 300, 5, 5, 1);
    lift->StartPath(path, 10, 1, 0, false, 0);
    crate->StartPath(path, 10, 1, 0, true, 0);
    World()->paused = true;
    Physics_SetStepObserver(RecordStep);
    Steps().clear();
    World()->Update(60, true, m_room.get());
    EXPECT_TRUE(Steps().empty());
    EXPECT_NEAR(lift->x, 10, 1e-3);
    // The body follows its instance without any step: 10 pixels along the path are 1 metre.
    EXPECT_NEAR(BodyOf(lift)->GetPosition().x, 1, 1e-5);
    EXPECT_NEAR(crate->x, 10, 1e-3);
    EXPECT_NEAR(BodyOf(crate)->GetPosition().x, 0, 1e-5); // dynamic bodies ignore paths
    Path_Free();
}

// A room's scale comes from the game file: one that no length can be converted with makes no world.
TEST_F(PhysicsWorldTest, ARoomScaleThatIsNotANumberAboveZeroMakesNoWorld) {
    // Covers zero, a negative number, a NaN and an infinity; the last two need more than a plain
    // test for zero or below.
    for (float scale : {0.0f, -0.1f, NAN, INFINITY}) {
        CPhysicsWorld* world = nullptr;
        const std::string printed = DebugConsoleOutput([&] { world = Physics_CreateRoomWorld(scale, 60, 0, 10); });
        EXPECT_NE(printed.find("is not a number above 0: the room has no physics world\n"), std::string::npos) << printed;
        EXPECT_EQ(world, nullptr) << scale;
    }
    CPhysicsWorld* world = Physics_CreateRoomWorld(0.1f, 60, 0, 10);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->World()->GetGravity().y, 10);
    // This world was not given to the room, so the fixture's TearDown would not delete it.
    delete world;
}
