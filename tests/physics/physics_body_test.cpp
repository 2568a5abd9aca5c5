/*
 * Checks how Box2D bodies are built, changed and destroyed for instances. Shapes reach a body by
 * two routes: from the object's settings when an instance is created or rebuilt, and from a
 * CPhysicsFixture definition that a test fills and passes to Physics_BindFixture, which returns
 * the id of the new fixture on that body. The first binding makes the body and later ones add to
 * it. The failure tests look for leftovers: a refused binding must not leave a half-made body on
 * an instance that had none. Room lengths are pixels, and 10 of them make a metre in the worlds
 * used here.
 */
#include "physics/physics_test_world.h"

#include "base/memory/memory_manager_control.h"
#include "room/room.h"
#include "room/room_start.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "instance/instances/instance_physics.h"

#include <cmath>
#include <functional>
#include <new>

namespace {

// An object of physics settings with the sprite given (0xFFFFFFFF for none).
ObjectInfo PhysicsObject(const char* name, int32_t shape, std::vector<std::pair<float, float>> points,
                         uint32_t sprite, float density = 1.0f) {
    ObjectInfo info = world::Object(name);
    info.physics = true;
    info.shape = shape;
    info.points = std::move(points);
    info.sprite = sprite;
    info.density = density;
    return info;
}

} // namespace

class PhysicsBodyTest : public PhysicsWorldTest {
  protected:
    // The instance's body rebuilt from its object's settings at the given image scales.
    void Rebuild(CInstance* instance, float xscale, float yscale) {
        // The old body goes first and the scales are set before the new one is made, because the
        // shape is scaled at creation. If creation raises, the instance is left with no body at
        // all.
        Physics_DestroyObject(instance);
        instance->SetImageXScale(xscale);
        instance->SetImageYScale(yscale);
        Physics_CreateBody(instance, World());
    }
};

TEST_F(PhysicsBodyTest, ObjectSettingsBuildABodyWhenTheInstanceHasASprite) {
    const int32_t sprite = BoxSprite(16, 16);
    // The three objects differ in one condition at a time: the first has points and a sprite, the
    // second lacks the sprite, the third lacks the points.
    ASSERT_TRUE(LoadObjects({PhysicsObject("o_box", 1, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, sprite),
                             PhysicsObject("o_nosprite", 1, {{-5, -5}, {5, -5}, {5, 5}}, 0xFFFFFFFF),
                             PhysicsObject("o_empty", 1, {}, sprite)}));
    MakeWorld();
    CInstance* box = Create(0, 100, 50);
    ASSERT_NE(BodyOf(box), nullptr);
    EXPECT_EQ(BodyOf(box)->GetType(), b2_dynamicBody);
    EXPECT_NEAR(BodyOf(box)->GetPosition().x, 10, 1e-5);
    EXPECT_EQ(BodyOf(Create(1)), nullptr);
    // Settings without points are skipped with a console message, not raised as an error, so
    // creating the instance still succeeds.
    const std::string printed = DebugConsoleOutput([&] { EXPECT_EQ(BodyOf(Create(2)), nullptr); });
    EXPECT_NE(printed.find("Physics data with no vertices found, ignoring\n"), std::string::npos);
}

TEST_F(PhysicsBodyTest, CircleBodiesScaleWithTheInstanceAndSitAtTheCentre) {
    const int32_t sprite = BoxSprite(16, 16);
    // For a circle the first pair is the centre and the x of the second pair is the radius: centre
    // (10, 0), radius 4, in pixels.
    ASSERT_TRUE(LoadObjects({PhysicsObject("o_circle", 0, {{10, 0}, {4, 0}}, sprite)}));
    MakeWorld();
    CInstance* wheel = Create(0, 100, 100);
    Rebuild(wheel, 2, 2);
    const b2Body* body = BodyOf(wheel);
    ASSERT_NE(body, nullptr);
    // Radius 4 * scale 2 * 0.1 gives 0.8 metres.
    EXPECT_NEAR(body->GetFixtureList()->GetShape()->m_radius, 0.8f, 1e-5);
    EXPECT_NEAR(body->GetPosition().x, 12.0f, 1e-5); // the centre 20 pixels right of the origin
    World()->Update(60, false, m_room.get());
    // The step copies the body's place back to the instance. The 20 pixel offset of the centre has
    // to be taken off again, or the instance would jump from 100 to 120.
    EXPECT_NEAR(wheel->x, 100, 1e-3);
    // Both scales negative mirror the circle: the same radius, the centre on the other side.
    Rebuild(wheel, -2, -2);
    const b2Body* mirrored = BodyOf(wheel);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NEAR(mirrored->GetFixtureList()->GetShape()->m_radius, 0.8f, 1e-5);
    // The centre now lies at 100 - 10 * 2 = 80 pixels, which is 8 metres, while the radius stays
    // positive.
    EXPECT_NEAR(mirrored->GetPosition().x, 8.0f, 1e-5);
    // Scales 2 and 1 would stretch the circle into an ellipse, which a circle shape cannot hold,
    // so the rebuild raises. Its first step has already removed the mirrored body.
    EXPECT_EQ(testvalues::ErrorOf([&] { Rebuild(wheel, 2, 1); }),
              "Image scale for physics object using circle collision should not vary across axes: o_circle\n");
    EXPECT_EQ(BodyOf(wheel), nullptr);
}

// Object settings go through a definition of the table: its errors name it, and it is gone afterwards,
// whether the binding worked or raised.
TEST_F(PhysicsBodyTest, ObjectSettingsUseADefinitionThatTheirErrorsName) {
    const int32_t sprite = BoxSprite(16, 16);
    ASSERT_TRUE(LoadObjects({PhysicsObject("o_anticlockwise", 2, {{0, 0}, {10, 0}, {10, -10}}, sprite),
                             PhysicsObject("o_corrupt", 0, {{0, 0}}, sprite),
                             PhysicsObject("o_box", 1, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, sprite)}));
    // The instances are made before the world exists. With a world in place, creation itself would
    // build the bodies and raise outside the calls being checked.
    CInstance* anticlockwise = Create(0);
    CInstance* corrupt = Create(1);
    CInstance* box = Create(2);
    MakeWorld();
    // This definition only reads the counter. Each of the three bindings below takes the next id,
    // so they use before + 1 to before + 3.
    const int32_t before = CPhysicsFixture::Create()->id;
    EXPECT_EQ(testvalues::ErrorOf([&] { Physics_CreateBody(anticlockwise, World()); }),
              "ERROR: The polygon shape for fixture " + std::to_string(before + 1) +
                  " is concave or ordered anti-clockwise");
    // A circle needs two pairs, centre and radius, and this object has one.
    EXPECT_EQ(testvalues::ErrorOf([&] { Physics_CreateBody(corrupt, World()); }), "Corrupt shape data for o_corrupt\n");
    Physics_CreateBody(box, World());
    EXPECT_NE(BodyOf(box), nullptr);
    EXPECT_EQ(BodyOf(corrupt), nullptr);
    for (int32_t id = before + 1; id <= before + 3; ++id)
        EXPECT_EQ(CPhysicsFixture::Find(id), nullptr) << id;
    // Getting before + 4 shows that the three bindings took one id each and that ids of removed
    // definitions are not handed out again.
    EXPECT_EQ(CPhysicsFixture::Create()->id, before + 4);
}

TEST_F(PhysicsBodyTest, AMirroredBoxKeepsItsPointsClockwise) {
    const int32_t sprite = BoxSprite(16, 16);
    ASSERT_TRUE(LoadObjects({PhysicsObject("o_box", 1, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, sprite)}));
    MakeWorld();
    CInstance* box = Create(0);
    // One negative scale reverses the order of the points, while two amount to a half turn and
    // keep it. Both cases are covered, the last with unequal sizes.
    for (const auto& [xscale, yscale] : std::vector<std::pair<float, float>>{{-1, 1}, {1, -1}, {-2, -1}}) {
        Rebuild(box, xscale, yscale);
        ASSERT_NE(BodyOf(box), nullptr) << xscale << " " << yscale;
        // The unscaled box is 10 by 10 pixels, one square metre, so at density 1 it weighs 1.
        // Scales -2 and -1 give 2, and a wrong winding must not make the mass negative.
        EXPECT_NEAR(BodyOf(box)->GetMass(), std::fabs(xscale * yscale), 1e-4);
    }
}

TEST_F(PhysicsBodyTest, DensityAndTheKinematicFlagChooseTheBodyKind) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    struct Case {
        float density;
        bool kinematic;
        b2BodyType kind;
    };
    // Density decides first: anything above zero here gives a dynamic body, even with the flag
    // set. The kinematic flag only matters at density 0, where it replaces static.
    for (const Case& c : {Case{0, false, b2_staticBody}, Case{1, false, b2_dynamicBody}, Case{0, true, b2_kinematicBody},
                          Case{1, true, b2_dynamicBody}}) {
        // Each case needs its own instance, because a second binding would join the body that the
        // first one made and not choose a kind afresh.
        CInstance* instance = Create(0);
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        fixture->SetBoxShape(1, 1);
        fixture->density = c.density;
        fixture->kinematic = c.kinematic;
        Physics_BindFixture(World(), fixture, instance, 0, 0, false);
        EXPECT_EQ(BodyOf(instance)->GetType(), c.kind) << c.density << " " << c.kinematic;
    }
}

// A new shape whose point list memory refuses leaves the fixture with its shape and points.
TEST_F(PhysicsBodyTest, AShapeWhoseMemoryIsRefusedLeavesTheFixtureAsItWas) {
    // The list includes the polygon setter itself: there the kind is the same before and after, so
    // only the point count can show that the old list was lost.
    const std::function<void(CPhysicsFixture*)> shapes[] = {
        [](CPhysicsFixture* f) { f->SetBoxShape(2, 2); },
        [](CPhysicsFixture* f) { f->SetEdgeShape(0, 0, 1, 1); },
        [](CPhysicsFixture* f) { f->SetPolygonShape(); },
        [](CPhysicsFixture* f) { f->SetChainShape(true); },
    };
    for (const auto& shape : shapes) {
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        fixture->SetPolygonShape();
        for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}})
            fixture->AddPoint(x, y);
        // Zero makes the next heap request on this thread fail. The -1 after the call lifts the
        // limit, so that the checks below can allocate.
        MemoryManager_SetThreadHeapCountdown(0);
        EXPECT_THROW(shape(fixture), std::bad_alloc);
        MemoryManager_SetThreadHeapCountdown(-1);
        EXPECT_EQ(fixture->Kind(), PHYSICS_SHAPE_POLYGON);
        EXPECT_EQ(fixture->PointCount(), 3);
        CPhysicsFixture::Delete(fixture->id);
    }
}

// A definition bound while memory is refused at any request, raised or answered with null, is listed or
// not made: the body holds the library fixtures its ids list and no more, and a body made for the binding
// goes again with it. A chain of three points binds as two fixtures under one id.
TEST_F(PhysicsBodyTest, ABindingRefusedMemoryListsItsFixturesOrMakesNone) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    // One instance already has a body with a fixture, the other has none, since a refused binding
    // must undo different things: new fixtures alone, or the fixtures and the body.
    CInstance* bodied = Body(0, 200, 100, 4, 4, 0);
    CInstance* fresh = Create(0, 100, 100);
    CPhysicsFixture* chain = CPhysicsFixture::Create();
    chain->SetChainShape(false);
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}})
        chain->AddPoint(x, y);
    // Counts what Box2D really holds, apart from the ids the physics object lists. An instance
    // without a body counts as 0, which is the state a refused binding leaves on the second
    // instance.
    const auto fixtureCount = [](const CInstance* instance) {
        int32_t count = 0;
        for (const b2Fixture* f = BodyOf(instance) != nullptr ? BodyOf(instance)->GetFixtureList() : nullptr; f;
             f = f->GetNext())
            ++count;
        return count;
    };
    const auto bind = [&](CInstance* instance) { return Physics_BindFixture(World(), chain, instance, 0, 0, false); };
    // What the first binding makes once and keeps: the definition's parts, the body table's first nodes.
    Physics_ObjectOf(bodied)->RemoveFixture(bind(bodied));
    // The second instance has to start each run with no physics object, as the check after a
    // refusal expects none.
    Instance_ReleasePhysics(fresh);
    for (CInstance* instance : {bodied, fresh}) {
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            const int32_t before = fixtureCount(instance);
            int32_t made = -1;
            heapcountdown::EachRefusal(
                [&] {
                    // When the binding raises, the assignment below never happens. Without this
                    // reset an id from an earlier run would pass for a success.
                    made = -1;
                    made = bind(instance);
                },
                [&](const heapcountdown::Run& run) {
                    if (made < 0) {
                        // No id is only acceptable when memory was in fact refused; otherwise the
                        // binding failed for another reason.
                        EXPECT_TRUE(run.refused);
                        EXPECT_EQ(fixtureCount(instance), before);
                        // The instance that had a body keeps it, and the other must not be left
                        // with an empty one made for the failed binding.
                        EXPECT_EQ(Physics_ObjectOf(instance) != nullptr, instance == bodied);
                        return;
                    }
                    const PhysicsFixtureParts* parts = Physics_ObjectOf(instance)->FindFixture(made);
                    ASSERT_NE(parts, nullptr);
                    EXPECT_EQ(parts->size(), 2u);
                    EXPECT_EQ(fixtureCount(instance), before + 2);
                    // A successful run is undone so that the next one starts from the same fixture
                    // count: the whole body goes on one instance, only the new id on the other.
                    if (instance == fresh)
                        Instance_ReleasePhysics(instance);
                    else
                        EXPECT_TRUE(Physics_ObjectOf(instance)->RemoveFixture(made));
                },
                answer);
        }
    }
    CPhysicsFixture::Delete(chain->id);
}

TEST_F(PhysicsBodyTest, ABoundOffsetTurnsWithTheInstanceAndFixtureIdsCountFromZero) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* instance = Create(0, 100, 100);
    instance->SetImageAngle(90);
    CPhysicsFixture* fixture = CPhysicsFixture::Create();
    fixture->SetCircleShape(0.5f);
    EXPECT_EQ(Physics_BindFixture(World(), fixture, instance, 10, 0, false), 0);
    EXPECT_EQ(Physics_BindFixture(World(), fixture, instance, 0, 0, false), 1);
    const b2Body* body = BodyOf(instance);
    // The offset does not move the body: it sits at the instance's 100 pixels, 10 metres, and the
    // fixture carries the shift instead.
    EXPECT_NEAR(body->GetPosition().x, 10, 1e-5);
    const b2Fixture* offset = body->GetFixtureList()->GetNext(); // the list runs newest first
    const b2Vec2 centre = static_cast<const b2CircleShape*>(offset->GetShape())->m_p;
    EXPECT_NEAR(centre.x, 0, 1e-5);
    // 10 pixels are 1 metre, and the instance's 90 degrees turn the offset (1, 0) into (0, -1).
    EXPECT_NEAR(centre.y, -1, 1e-5);
    World()->Update(60, false, m_room.get());
    // Writing the body's place back must return the instance to where it was, not to the shifted
    // centre of the circle.
    EXPECT_NEAR(instance->x, 100, 1e-3);
    EXPECT_NEAR(instance->y, 100, 1e-3);
}

// Definition ids, and the fixture ids of one body, start again past the largest, passing over live ones.
TEST_F(PhysicsBodyTest, IdsPastTheLargestStartAgainPassingOverLiveOnes) {
    CPhysicsFixture::Ids().SetNext(INT32_MAX);
    CPhysicsFixture* largest = CPhysicsFixture::Create();
    EXPECT_EQ(largest->id, INT32_MAX);
    // The counter is set to the largest id again while that id is in use, so creation has to skip
    // it and wrap round.
    CPhysicsFixture::Ids().SetNext(INT32_MAX);
    CPhysicsFixture* wrapped = CPhysicsFixture::Create();
    // Only a range is checked, because the exact id depends on which low ones are in use.
    EXPECT_GE(wrapped->id, 1);
    EXPECT_LT(wrapped->id, INT32_MAX);

    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* instance = Create(0, 100, 100);
    largest->SetCircleShape(0.5f);
    EXPECT_EQ(Physics_BindFixture(World(), largest, instance, 0, 0, false), 0);
    Physics_ObjectOf(instance)->fixtureIds.SetNext(INT32_MAX);
    EXPECT_EQ(Physics_BindFixture(World(), largest, instance, 0, 0, false), INT32_MAX);
    // After the wrap, id 0 still belongs to the first binding on this body, so the next free id is
    // 1.
    EXPECT_EQ(Physics_BindFixture(World(), largest, instance, 0, 0, false), 1);
    CPhysicsFixture::Delete(largest->id);
    CPhysicsFixture::Delete(wrapped->id);
}

TEST_F(PhysicsBodyTest, DefinitionIdsNeverRepeat) {
    const int32_t first = CPhysicsFixture::Create()->id;
    EXPECT_GE(first, 1);
    CPhysicsFixture::Delete(first);
    EXPECT_EQ(CPhysicsFixture::Find(first), nullptr);
    // The freed id is not used again, so an id kept after its deletion finds nothing instead of
    // finding a newer definition.
    EXPECT_EQ(CPhysicsFixture::Create()->id, first + 1);
    // Deleting an id twice is harmless and answers false.
    EXPECT_FALSE(CPhysicsFixture::Delete(first));
}

TEST_F(PhysicsBodyTest, PolygonPointsAreCheckedAsTheyComeAndAgainAtBinding) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CPhysicsFixture* fixture = CPhysicsFixture::Create();
    EXPECT_EQ(testvalues::ErrorOf([&] { fixture->AddPoint(0, 0); }),
              "physics_fixture_add_point called without shape having been set");
    fixture->SetPolygonShape();
    for (int32_t i = 0; i < 8; ++i) {
        // Eight points 45 degrees apart on a unit circle, with the angle rising from (1, 0)
        // towards (0, 1), which is the order the checks accept.
        const float a = 2 * kPhysicsPi * static_cast<float>(i) / 8;
        EXPECT_TRUE(fixture->AddPoint(std::cos(a), std::sin(a))) << i;
    }
    // Eight points are the limit. The ninth is turned down with false, not with an error, and the
    // list stays as it was.
    EXPECT_FALSE(fixture->AddPoint(0, 0));
    EXPECT_EQ(fixture->PointCount(), 8);

    // A third point that turns the polygon anti-clockwise is refused but stays listed: binding refuses
    // the list again instead of handing it to the library.
    fixture->SetPolygonShape();
    fixture->AddPoint(0, 0);
    fixture->AddPoint(1, 0);
    const std::string concave =
        "ERROR: The polygon shape for fixture " + std::to_string(fixture->id) + " is concave or ordered anti-clockwise";
    // The edges (1, 0) and (0, -1) have the cross product 1 * -1 - 0 * 0 = -1, a turn the wrong
    // way. A third point at (1, 1) would give +1 and be taken.
    EXPECT_EQ(testvalues::ErrorOf([&] { fixture->AddPoint(1, -1); }), concave);
    EXPECT_EQ(fixture->PointCount(), 3);
    CInstance* instance = Create(0);
    EXPECT_EQ(testvalues::ErrorOf([&] { Physics_BindFixture(World(), fixture, instance, 0, 0, false); }), concave);
    // The refusal comes before a body is attached, so the instance is still without physics.
    EXPECT_EQ(instance->physicsObject, nullptr);
}

// What the library would assert on is refused first, with the assertion's expression; the process
// goes on.
TEST_F(PhysicsBodyTest, LibraryPreconditionsRaiseTheirExpression) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    struct Case {
        const char* what;
        std::function<void(CPhysicsFixture*)> shape;
        std::string error;
    };
    // Errors that come from library conditions end in a space, which is part of the text compared.
    // The cases with a density of 1 need it, because the area only matters once mass is computed
    // from it.
    const Case cases[] = {
        {"two polygon points", [](CPhysicsFixture* f) { f->SetPolygonShape(); f->AddPoint(0, 0); f->AddPoint(1, 0); },
         "Too few vertices in polygon shape fixture for o0"},
        {"an empty polygon", [](CPhysicsFixture* f) { f->SetPolygonShape(); },
         "Too few vertices in polygon shape fixture for o0"},
        {"collinear points",
         [](CPhysicsFixture* f) { f->SetPolygonShape(); f->AddPoint(0, 0); f->AddPoint(1, 0); f->AddPoint(2, 0); },
         "false "},
        {"an open chain of one point", [](CPhysicsFixture* f) { f->SetChainShape(false); f->AddPoint(0, 0); },
         "count >= 2 "},
        {"a closed chain of two points",
         [](CPhysicsFixture* f) { f->SetChainShape(true); f->AddPoint(0, 0); f->AddPoint(1, 0); }, "count >= 3 "},
        {"a chain with a repeated point",
         [](CPhysicsFixture* f) { f->SetChainShape(false); f->AddPoint(0, 0); f->AddPoint(0, 0); },
         "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
        {"no shape", [](CPhysicsFixture*) {}, "No fixture shape data present for o0\n"},
        {"a box of no width that takes mass",
         [](CPhysicsFixture* f) { f->SetBoxShape(0, 1); f->density = 1; }, "area > b2_epsilon "},
        {"a box turned inside out that takes mass",
         [](CPhysicsFixture* f) { f->SetBoxShape(-1, 1); f->density = 1; }, "area > b2_epsilon "},
        {"negative damping", [](CPhysicsFixture* f) { f->SetBoxShape(1, 1); f->linearDamping = -1; },
         "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f "},
    };
    for (const Case& c : cases) {
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        {
            // Adding a bad point can itself raise an error while the shape is being built. Muting
            // keeps that apart from the binding error, the one compared below.
            testvalues::MutedErrors muted;
            c.shape(fixture);
        }
        CInstance* instance = Create(0);
        EXPECT_EQ(testvalues::ErrorOf([&] { Physics_BindFixture(World(), fixture, instance, 0, 0, false); }), c.error)
            << c.what;
        EXPECT_EQ(instance->physicsObject, nullptr) << c.what;
    }
    // The shape is valid this time; the NaN coordinate of the instance is what makes the body's
    // position invalid.
    CInstance* lost = Create(0, NAN, 0);
    CPhysicsFixture* box = CPhysicsFixture::Create();
    box->SetBoxShape(1, 1);
    EXPECT_EQ(testvalues::ErrorOf([&] { Physics_BindFixture(World(), box, lost, 0, 0, false); }),
              "bd->position.IsValid() ");
    EXPECT_EQ(lost->physicsObject, nullptr);

    CInstance* ball = Body(0, 0, 0, 5, 0, 1);
    CPhysicsObject* object = Physics_ObjectOf(ball);
    // Box2D shifts the inertia to the centre of mass: with mass 1, a centre 2 away and inertia 1,
    // that leaves 1 - 1 * 2 * 2 = -3, which is not positive.
    EXPECT_EQ(testvalues::ErrorOf([&] { object->SetMassProperties(1, 2, 0, 1); }), "m_I > 0.0f ");
    EXPECT_EQ(testvalues::ErrorOf([&] { object->SetFixtureDensity(0, -1); }),
              "b2IsValid(density) && density >= 0.0f ");
    // A flat box without mass is taken; it may not take mass later.
    CPhysicsFixture* flat = CPhysicsFixture::Create();
    flat->SetBoxShape(1, 0);
    // The ball's own fixture has id 0, so this one is 1. ASSERT stops the test here, as the lines
    // below rely on that id.
    ASSERT_EQ(Physics_BindFixture(World(), flat, ball, 0, 0, false), 1);
    EXPECT_EQ(testvalues::ErrorOf([&] { object->SetFixtureDensity(1, 1); }), "area > b2_epsilon ");
    // The refused density was not stored, so the flat box still has none.
    EXPECT_EQ(object->GetFixtureDensity(1), 0);
    // With the centre at the origin nothing is taken off the inertia of 3, so these values pass
    // and the mass of 2 replaces the computed one.
    object->SetMassProperties(2, 0, 0, 3);
    EXPECT_NEAR(BodyOf(ball)->GetMass(), 2, 1e-6);
}

TEST_F(PhysicsBodyTest, ChainsBecomeTwoSidedEdgesUnderOneFixtureId) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* ground = Create(0);
    CPhysicsFixture* fixture = CPhysicsFixture::Create();
    fixture->SetChainShape(true);
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        fixture->AddPoint(x, y);
    ASSERT_EQ(Physics_BindFixture(World(), fixture, ground, 0, 0, false), 0);
    const PhysicsFixtureParts* parts = Physics_ObjectOf(ground)->FindFixture(0);
    ASSERT_NE(parts, nullptr);
    // A closed chain adds an edge from the last point back to the first, so four points give four
    // edges; an open one would give three.
    EXPECT_EQ(parts->size(), 4u);
    // A one-sided Box2D edge ignores contacts from behind, so each part has to be two-sided to
    // collide from either direction.
    for (const b2Fixture* part : *parts)
        EXPECT_FALSE(static_cast<const b2EdgeShape*>(part->GetShape())->m_oneSided);
    // The caller holds one id for all four edges, so removing it must empty the body's list. A
    // second removal finds nothing and answers false.
    EXPECT_TRUE(Physics_ObjectOf(ground)->RemoveFixture(0));
    EXPECT_EQ(BodyOf(ground)->GetFixtureList(), nullptr);
    EXPECT_FALSE(Physics_ObjectOf(ground)->RemoveFixture(0));
}

TEST_F(PhysicsBodyTest, MaterialsOfMissingFixtureIdsReadZeroAndWriteNothing) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CPhysicsObject* object = Physics_ObjectOf(Body(0, 0, 0, 5, 5, 1));
    object->SetFixtureFriction(7, 0.9f);
    EXPECT_EQ(object->GetFixtureDensity(7), 0);
    // The body's real fixture keeps its friction of 0.2, so the write to id 7 did not land on
    // another fixture.
    EXPECT_NEAR(object->GetFixtureFriction(0), 0.2f, 1e-6);
    object->SetFixtureDensity(0, 2);
    // The box covers one square metre, so density 2 gives mass 2. Box2D does not update the mass
    // when a fixture's density changes, so the setter has to have it recomputed.
    EXPECT_NEAR(object->body->GetMass(), 2, 1e-5);
}

TEST_F(PhysicsBodyTest, AMovingStaticBodyTurnsKinematic) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* wall = Body(0, 0, 0, 5, 5, 0);
    // Box2D never moves a static body, so giving one a velocity has to change its kind as well or
    // the velocity would have no effect.
    Physics_ObjectOf(wall)->SetLinearVelocity(1, 0);
    EXPECT_EQ(BodyOf(wall)->GetType(), b2_kinematicBody);
    World()->Update(60, false, m_room.get());
    // 1 metre a second over one step of 1/60 second is 1/60 metre, or 10/60 pixel.
    EXPECT_NEAR(wall->x, 10.0f / 60, 1e-3);
}

TEST_F(PhysicsBodyTest, AnObjectChangeRebuildsTheBodyAndRemovalDestroysIt) {
    const int32_t sprite = BoxSprite(16, 16);
    ASSERT_TRUE(LoadObjects({PhysicsObject("o_box", 1, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, sprite),
                             PhysicsObject("o_static", 1, {{-5, -5}, {5, -5}, {5, 5}}, sprite, 0)}));
    MakeWorld();
    CInstance* box = Create(0);
    ASSERT_EQ(BodyOf(box)->GetType(), b2_dynamicBody);
    box->ChangeObject(1);
    ASSERT_NE(BodyOf(box), nullptr);
    EXPECT_EQ(BodyOf(box)->GetType(), b2_staticBody);
    // A count of one shows that the old body left the world when the new one was built, not just
    // that the instance points elsewhere.
    EXPECT_EQ(World()->World()->GetBodyCount(), 1);
    m_room->DeleteInstance(box, true);
    EXPECT_EQ(World()->World()->GetBodyCount(), 0);
}

TEST_F(PhysicsBodyTest, ARoomBuildsItsWorldAndPlacedBodiesFromItsTemplate) {
    const int32_t sprite = BoxSprite(16, 16);
    ASSERT_TRUE(LoadObjects({PhysicsObject("o_box", 1, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, sprite)}));
    CRoom source;
    source.InitOwnDefinitions();
    source.physicsWorld = 1;
    source.pixelsToMetres = 0.1f;
    source.gravityY = 5;
    source.speed = 30;
    // The placement is in pixels: y = 50 at 0.1 gives the 5 metres checked below.
    source.AddInstanceDefinition(100, 50, 0);
    auto* room = new CRoom();
    Run_SetCurrentRoom(room);
    room->CreateFromResource(source, false, true);
    ASSERT_NE(room->world, nullptr);
    // The room speed of 30 becomes the step rate of the world, and gravity is passed on without
    // the pixel scale.
    EXPECT_EQ(room->world->updateSpeed, 30);
    EXPECT_EQ(room->world->World()->GetGravity().y, 5);
    ASSERT_NE(room->active.head, nullptr);
    CInstance* placed = room->active.head;
    ASSERT_NE(BodyOf(placed), nullptr);
    EXPECT_NEAR(BodyOf(placed)->GetPosition().y, 5, 1e-5);
    // Releasing the room's contents frees the instances' bodies, then the world.
    room->ReleaseContents();
    EXPECT_EQ(room->world, nullptr);
    delete room;
    // The current room must not go on pointing at the deleted one, so it is cleared and
    // Room_Current is set back to the fixture's own room before teardown.
    Run_SetCurrentRoom(nullptr);
    Room_Current = m_room.get();
}
