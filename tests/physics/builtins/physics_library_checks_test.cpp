/*
 * Feeds the physics built-ins and variables values that the physics library asserts against, and
 * checks that the engine answers with the expected text, or quietly leaves the call out, and that
 * the world still steps. Most of it is two tables of cases. For each case a new world with the
 * same few bodies is made, the case's call runs with an error recorder in place, its first error
 * and its answer are compared, and the world is stepped for two seconds, since a bad value that
 * got through may do its damage at a later step. The test then looks at the bodies or builds a
 * joint, and deletes the world before the next case.
 */
#include "physics/physics_test_world.h"

#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_tables.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "physics/builtins/physics_builtins.h"
#include "physics/builtins/physics_variables.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"

#include <climits>
#include <cmath>
#include <functional>

// Each call here would reach an assertion of the physics library, which ends the process in the build
// the engine links. The engine refuses it first with the assertion's expression (and the built-in's
// failure answer), or, where no script value is wrong, leaves the library call out; either way the
// world steps on afterwards.
class PhysicsLibraryChecksTest : public PhysicsWorldTest {
  protected:
    // Cases reach the engine by two tables, the built-in functions and the built-in variables, so
    // both are emptied and filled again for each test.
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        Function_FreeTable();
        Physics_RegisterFunctions();
        Variable_BuiltIn_Free();
        PhysicsVariables_Register();
        ASSERT_TRUE(LoadPhysicsObjects({{0}})); // its instances collide with each other
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        Function_FreeTable();
        PhysicsWorldTest::TearDown();
    }

    // The room's bodies for one case: dynamic boxes a and b side by side, a static box g below them,
    // and an instance c without a body between a and g; 10 pixels to the metre.
    struct Scene {
        CInstance* a;
        CInstance* b;
        CInstance* g;
        CInstance* c;
        // Script arguments are numbers, so the ids are handed out as double, ready for an argument
        // list.
        double A() const { return a->id; }
        double B() const { return b->id; }
        double G() const { return g->id; }
        double C() const { return c->id; }
    };

    // One row of a table: the label printed when a check fails, the call to make in the scene, the
    // error text expected first (empty when none may be reported) and the expected answer.
    struct Case {
        const char* what;
        std::function<double(const Scene&)> call;
        std::string error;
        double answer; // NaN: any
    };
    // Runs a case's call in a new world of its scene, then steps the world two seconds; the scene is left
    // for the case's own checks. Errors are recorded and the call goes on, as a muted call would, so that
    // its answer shows: the first error and the answer are checked.
    Scene RunCase(const Case& c) {
        // With a scale of 0.1, boxes a and b stand 100 pixels or 10 m apart, and gravity pulls
        // them down towards g. The world comes first because the bodies are made in it.
        MakeWorld(0.1f, 60, 10.0f);
        const Scene scene{Body(0, 0, 0, 5, 5, 1), Body(0, 100, 0, 5, 5, 1), Body(0, 50, 200, 200, 10, 0),
                          Create(0, 0, 100)};
        // The recorded text is shared by the cases, so it is cleared after the scene is built and
        // before the call.
        Reported().clear();
        // The reporter is a plain function without captures, so it reaches the text through a
        // static accessor. Later messages are ignored: a case may go on to report a second error
        // as a result of the first.
        Code_SetErrorReporter([](const char* message) {
            if (Reported().empty()) Reported() = message;
        });
        const double answer = c.call(scene);
        // The recorder is removed before the steps, so an error raised while the world runs is not
        // taken for the case's own.
        Code_SetErrorReporter(nullptr);
        EXPECT_EQ(Reported(), c.error) << c.what;
        // NaN compares unequal to everything, itself included, so it can mark a row whose answer
        // is not checked.
        if (!std::isnan(c.answer)) {
            EXPECT_EQ(answer, c.answer) << c.what;
        }
        // 120 steps at 60 a second make the two seconds. A value that was stored instead of
        // refused would meet the solver here.
        for (int32_t frame = 0; frame < 120; ++frame)
            World()->Update(60, false, m_room.get());
        return scene;
    }

    static std::string& Reported() {
        static std::string first;
        return first;
    }
    static double Call(const char* name, QXObjectBase* self, const std::vector<double>& numbers) {
        std::vector<RValue> args = Reals(numbers);
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        return RValue_GetKind(result.get()) == RVK_NUMBER ? result->val : -12345;
    }
    // Goes through the variable's registered setter, as an assignment in a script would, so the
    // checks made there are part of the case.
    static void Write(CInstance* self, const char* name, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        g_BuiltinVariables[Variable_BuiltIn_Find(name)].setter(self, ARRAY_INDEX_NONE, &value);
    }
    // A fixture definition of the shape made by the built-in and its arguments (after the definition id).
    static double Fixture(const char* shape, const std::vector<double>& numbers, double density = 1) {
        // The new definition's id is put in front of the given numbers. The default density of 1
        // gives a body mass and makes it dynamic, while cases that want a static body pass 0.
        const double fixture = Call("physics_fixture_create", nullptr, {});
        std::vector<double> args = {fixture};
        args.insert(args.end(), numbers.begin(), numbers.end());
        Call(shape, nullptr, args);
        Call("physics_fixture_set_density", nullptr, {fixture, density});
        return fixture;
    }
    // The shape has to be set before the points, because a definition that is not a polygon
    // refuses them.
    static double Polygon(const std::vector<std::pair<double, double>>& points, double density = 1) {
        const double fixture = Fixture("physics_fixture_set_polygon_shape", {}, density);
        for (const auto& [x, y] : points)
            Call("physics_fixture_add_point", nullptr, {fixture, x, y});
        return fixture;
    }
    // A revolute joint at (x, 0) with its limits and motor left at 0, for cases where the joint
    // itself is not the point.
    static double Revolute(const Scene& s, double first, double second, double x) {
        return Call("physics_joint_revolute_create", s.a, {first, second, x, 0, 0, 0, 0, 0, 0, 0, 0});
    }
};

TEST_F(PhysicsLibraryChecksTest, EachCallThatWouldEndTheProcessIsRefusedOrLeftOutAndTheWorldStepsOn) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Texts used by several rows. They are compared exactly, including the space at the end, and
    // the limit of 1e8 in this one is in metres, after scaling.
    const std::string shape = "b2IsValid(x) && b2Abs(x) <= 1.0e8f ";
    const std::string twice = "def->bodyA != def->bodyB ";
    // Nearly collinear: the largest of their triangles is above b2_epsilon, the library's centroid is not.
    const std::vector<std::pair<double, double>> sliver = {
        {-926.552658, -163.291111}, {-909.459915, -154.74474}, {363.89328, 481.932411}};
    const Case cases[] = {
        // Shapes of fixtures, bound to a new body or to one that has mass.
        {"circle radius NaN",
         [&](const Scene& s) {
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_circle_shape", {nan}), s.C()});
         },
         shape, -1},
        {"circle radius infinite",
         [&](const Scene& s) {
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_circle_shape", {inf}), s.C()});
         },
         shape, -1},
        {"static box past 1e8 m",
         [&](const Scene& s) {
             // 2e10 pixels are 2e9 m, past the limit of 1e8 m. The density of 0 keeps mass out of
             // it, so the size alone is refused.
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_box_shape", {2e10, 2e10}, 0), s.C()});
         },
         shape, -1},
        {"static edge end NaN, a ball above it",
         [&](const Scene& s) {
             // The ball hangs 20 pixels above the edge's line, so it would fall onto the edge if
             // the bind were let through.
             Body(0, 0, 80, 5, 0, 1);
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_edge_shape", {-50, 0, nan, 0}, 0), s.C()});
         },
         shape, -1},
        {"static edge shorter than its squared length",
         [&](const Scene& s) {
             // The ends are 1e-23 m apart on each axis. The square of that, 1e-46, is below the
             // smallest float of about 1.4e-45 and becomes 0, so the length would be divided by
             // zero although the ends differ.
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_edge_shape", {0, 0, 1e-22, 1e-22}, 0), s.C()});
         },
         "den > 0.0f ", -1},
        {"offset NaN",
         [&](const Scene& s) {
             return Call("physics_fixture_bind_ext", s.a,
                         {Fixture("physics_fixture_set_circle_shape", {5}), s.A(), nan, 0});
         },
         shape, -1},
        {"instance at NaN",
         [&](const Scene& s) {
             // The instance has no body yet, so its own coordinate is changed, and the bad value
             // turns up when the bind makes a body from it.
             s.c->x = static_cast<float>(nan);
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_box_shape", {5, 5}), s.C()});
         },
         "bd->position.IsValid() ", -1},
        {"instance far out",
         [&](const Scene& s) {
             // 2e11 pixels are 2e10 m, which is a finite number and passes as a body position, but
             // lies beyond the 1e8 m limit.
             s.c->x = 2e11f;
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_box_shape", {5, 5}), s.C()});
         },
         shape, -1},
        // Values written to a live body through the variables: refused, the body as it was.
        {"position written far out",
         [&](const Scene& s) {
             // Box a starts at 0, so reading back 0 shows that the refused write left the body
             // where it was.
             Write(s.a, "phy_position_x", 2e11);
             return static_cast<double>(BodyOf(s.a)->GetPosition().x);
         },
         shape, 0},
        {"position written NaN",
         [&](const Scene& s) {
             Write(s.a, "phy_position_y", nan);
             return static_cast<double>(BodyOf(s.a)->GetPosition().y);
         },
         shape, 0},
        {"rotation written NaN",
         [&](const Scene& s) {
             Write(s.a, "phy_rotation", nan);
             return static_cast<double>(BodyOf(s.a)->GetAngle());
         },
         "b2IsValid(bd->angle) ", 0},
        {"rotation written past the float range",
         [&](const Scene& s) {
             // 1e300 is finite as a double but does not fit in a float, so the angle has to be
             // judged after the conversion.
             Write(s.a, "phy_rotation", 1e300);
             return static_cast<double>(BodyOf(s.a)->GetAngle());
         },
         "b2IsValid(bd->angle) ", 0},
        {"speed written infinite",
         [&](const Scene& s) {
             Write(s.a, "phy_speed_x", inf);
             return static_cast<double>(BodyOf(s.a)->GetLinearVelocity().x);
         },
         "bd->linearVelocity.IsValid() ", 0},
        {"velocity written NaN on a static body",
         [&](const Scene& s) {
             // A static body does not move, yet the value is refused for it as well. The type is
             // read back as a sign that the body is unchanged.
             Write(s.g, "phy_linear_velocity_y", nan);
             return static_cast<double>(BodyOf(s.g)->GetType());
         },
         "bd->linearVelocity.IsValid() ", b2_staticBody},
        {"angular velocity written infinite",
         [&](const Scene& s) {
             Write(s.a, "phy_angular_velocity", -inf);
             return static_cast<double>(BodyOf(s.a)->GetAngularVelocity());
         },
         "b2IsValid(bd->angularVelocity) ", 0},
        {"linear damping written negative",
         [&](const Scene& s) {
             // Box2D scales the velocity by 1 / (1 + step * damping). With a step of 1/60 s and a
             // damping of -60 the divisor is 1 - 1 = 0.
             Write(s.a, "phy_linear_damping", -60);
             return static_cast<double>(BodyOf(s.a)->GetLinearDamping());
         },
         "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ", 0},
        {"angular damping written NaN",
         [&](const Scene& s) {
             Write(s.a, "phy_angular_damping", nan);
             return static_cast<double>(BodyOf(s.a)->GetAngularDamping());
         },
         "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f ", 0},
        {"linear damping negative",
         [&](const Scene& s) {
             // The damping belongs to the definition here and would reach the library when the
             // bind makes a body from it, hence the bind's failure answer of -1.
             const double fixture = Fixture("physics_fixture_set_box_shape", {5, 5});
             Call("physics_fixture_set_linear_damping", nullptr, {fixture, -1});
             return Call("physics_fixture_bind", s.c, {fixture, s.C()});
         },
         "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ", -1},
        {"box of no height that takes mass",
         [&](const Scene& s) {
             // The area of a box without height is 0, and the library divides by the area to find
             // the centre of mass.
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_box_shape", {5, 0}), s.C()});
         },
         "area > b2_epsilon ", -1},
        {"polygon of nearly collinear points",
         [&](const Scene& s) {
             // The density of 0 shows that this is about the polygon itself: its centroid is
             // refused even when no mass is asked for.
             return Call("physics_fixture_bind", s.c, {Polygon(sliver, 0), s.C()});
         },
         "area > b2_epsilon ", -1},
        {"small ball far from its new body's origin",
         [&](const Scene& s) {
             // The ball has a radius of 0.1 m and lies 1000 m out. Its inertia about the origin is
             // about 31416, where floats are about 0.002 apart. Its inertia about its own centre,
             // about 0.00016, is lost when the offset's share is subtracted again, so the result
             // need not be above 0.
             return Call("physics_fixture_bind_ext", s.c,
                         {Fixture("physics_fixture_set_circle_shape", {1}), s.C(), 10000, 0});
         },
         "m_I > 0.0f ", -1},
        {"density too large to weigh",
         [&](const Scene& s) {
             // A radius of 50 pixels is 5 m, so the mass would be 1e38 * 3.14 * 25, about 7.9e39.
             // That is past the float maximum of 3.4e38, and the inertia is no longer a usable
             // number.
             return Call("physics_fixture_bind", s.c,
                         {Fixture("physics_fixture_set_circle_shape", {50}, 1e38), s.C()});
         },
         "m_I > 0.0f ", -1},
        {"fixture density set too large",
         [&](const Scene& s) {
             // The bind succeeds with the default density of 1, so the refusal comes from changing
             // a fixture that is already live.
             Call("physics_fixture_bind", s.c, {Fixture("physics_fixture_set_circle_shape", {50}), s.C()});
             return Call("physics_set_density", s.c, {0, 1e38});
         },
         "m_I > 0.0f ", 0},
        {"removing the fixture that keeps a far ball turning",
         [&](const Scene& s) {
             // Box a keeps the body's inertia above 0 with the far ball attached. Removing fixture
             // 0, the box, would leave the ball alone and lose the inertia to rounding.
             Call("physics_fixture_bind_ext", s.a,
                  {Fixture("physics_fixture_set_circle_shape", {1}), s.A(), 10000, 0});
             return Call("physics_remove_fixture", s.a, {s.A(), 0});
         },
         "m_I > 0.0f ", 0},
        {"rotation freed with only a far ball",
         [&](const Scene& s) {
             // With the rotation fixed the library skips the inertia, so the box can be removed.
             // Freeing the rotation afterwards would need the inertia again, so that write is
             // refused and the body stays fixed, which reads as 1.
             Write(s.a, "phy_fixed_rotation", 1);
             Call("physics_fixture_bind_ext", s.a,
                  {Fixture("physics_fixture_set_circle_shape", {1}), s.A(), 10000, 0});
             Call("physics_remove_fixture", s.a, {s.A(), 0});
             Write(s.a, "phy_fixed_rotation", 0);
             return static_cast<double>(BodyOf(s.a)->IsFixedRotation());
         },
         "m_I > 0.0f ", 1},
        {"fixture density set negative",
         [&](const Scene& s) {
             return Call("physics_set_density", s.a, {0, -1});
         },
         "b2IsValid(density) && density >= 0.0f ", 0},
        {"mass NaN",
         [&](const Scene& s) {
             // The inertia given is a valid 1, but the library subtracts the mass times the
             // squared offset from it, and NaN times 0 is still NaN.
             return Call("physics_mass_properties", s.a, {nan, 0, 0, 1});
         },
         "m_I > 0.0f ", nan},
        // One body twice, for each joint builder.
        {"distance joint",
         [&](const Scene& s) {
             return Call("physics_joint_distance_create", s.a, {s.A(), s.A(), 0, 0, 10, 0, 0});
         },
         twice, -1},
        {"rope joint",
         [&](const Scene& s) {
             return Call("physics_joint_rope_create", s.a, {s.A(), s.A(), 0, 0, 10, 0, 20, 0});
         },
         twice, -1},
        {"revolute joint", [&](const Scene& s) { return Revolute(s, s.A(), s.A(), 0); }, twice, -1},
        {"prismatic joint",
         [&](const Scene& s) {
             return Call("physics_joint_prismatic_create", s.a,
                         {s.A(), s.A(), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
         },
         twice, -1},
        {"pulley joint",
         [&](const Scene& s) {
             // -1 names the caller, which is a, so this is the same body twice although the two
             // arguments differ.
             return Call("physics_joint_pulley_create", s.a, {s.A(), -1, 0, -50, 100, -50, 0, 0, 0, 0, 1, 0});
         },
         twice, -1},
        {"wheel joint",
         [&](const Scene& s) {
             return Call("physics_joint_wheel_create", s.a, {-1, s.A(), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
         },
         twice, -1},
        {"weld joint",
         [&](const Scene& s) {
             return Call("physics_joint_weld_create", s.a, {s.A(), s.A(), 0, 0, 0, 0, 0, 0});
         },
         twice, -1},
        {"friction joint",
         [&](const Scene& s) {
             return Call("physics_joint_friction_create", s.a, {s.A(), -1, 0, 0, 1, 1, 0});
         },
         twice, -1},
        {"gear joint",
         [&](const Scene& s) {
             // Both joints are valid and drive different bodies, g with a and g with b, so the
             // repeated instance is the one thing wrong.
             return Call("physics_joint_gear_create", s.a,
                         {s.A(), s.A(), Revolute(s, s.G(), s.A(), 0), Revolute(s, s.G(), s.B(), 100), 1});
         },
         twice, -1},
        // Gears drive the second body of each joint they couple, in their own world.
        {"gear of a joint whose second body is static",
         [&](const Scene& s) {
             // The first joint is made with a and g swapped, which puts the static g second, where
             // the gear looks for a body it can turn.
             return Call("physics_joint_gear_create", s.a,
                         {s.A(), s.B(), Revolute(s, s.A(), s.G(), 0), Revolute(s, s.G(), s.B(), 100), 1});
         },
         "m_bodyA->m_type == b2_dynamicBody ", -1},
        {"gear of a joint whose other second body is static",
         [&](const Scene& s) {
             return Call("physics_joint_gear_create", s.a,
                         {s.A(), s.B(), Revolute(s, s.G(), s.A(), 0), Revolute(s, s.B(), s.G(), 100), 1});
         },
         "m_bodyB->m_type == b2_dynamicBody ", -1},
        {"gear of a distance joint",
         [&](const Scene& s) {
             // Gears couple revolute and prismatic joints. No number from the script is out of
             // range here, so no text is expected, just the answer -1.
             const double distance =
                 Call("physics_joint_distance_create", s.a, {s.G(), s.B(), 0, 0, 100, 0, 0});
             return Call("physics_joint_gear_create", s.a,
                         {s.A(), s.B(), Revolute(s, s.G(), s.A(), 0), distance, 1});
         },
         "", -1},
        {"gear of a joint of another world",
         [&](const Scene& s) {
             const double first = Revolute(s, s.G(), s.A(), 0);
             // The scene's world is detached, not deleted, so that a second world can be made
             // beside it while the first joint lives on. The case asks for a gear in the second
             // world from one joint of each.
             CPhysicsWorld* kept = World();
             m_room->world = nullptr;
             MakeWorld(0.1f, 60, 10.0f);
             CInstance* x = Body(0, 0, 0, 5, 5, 1);
             CInstance* y = Body(0, 100, 0, 5, 5, 1);
             const double second = Call("physics_joint_revolute_create", x,
                                        {-1, static_cast<double>(y->id), 100, 0, 0, 0, 0, 0, 0, 0, 0});
             const double answer =
                 Call("physics_joint_gear_create", x, {-1, static_cast<double>(y->id), first, second, 1});
             // The second world is deleted with its bodies and the scene's world put back, because
             // RunCase goes on to step the room's world.
             delete World();
             m_room->world = kept;
             return answer;
         },
         "A joint does not exist", -1},
        {"pulley ratio 0",
         [&](const Scene& s) {
             // The ratio is the last argument but one: 0 here, where the pulley case above passes
             // 1.
             return Call("physics_joint_pulley_create", s.a,
                         {s.A(), s.B(), 0, -50, 100, -50, 0, 0, 0, 0, 0, 0});
         },
         "ratio > b2_epsilon ", -1},
        {"prismatic limits NaN",
         [&](const Scene& s) {
             // A comparison with NaN is false, so the check that lower is not above upper refuses
             // NaN as well.
             return Call("physics_joint_prismatic_create", s.a,
                         {s.A(), s.B(), 0, 0, 1, 0, nan, 0, 1, 0, 0, 0, 0});
         },
         "lower <= upper ", -1},
        {"revolute lower limit set above the upper",
         [&](const Scene& s) {
             // The joint starts with valid limits of -45 and 45. Raising the lower one alone to 90
             // would put it above the upper.
             const double joint =
                 Call("physics_joint_revolute_create", s.a, {s.A(), s.B(), 50, 0, -45, 45, 1, 0, 0, 0, 0});
             return Call("physics_joint_set_value", s.a, {joint, 19, 90});
         },
         "lower <= upper ", nan},
        {"friction joint torque NaN",
         [&](const Scene& s) {
             const double joint = Call("physics_joint_friction_create", s.a, {s.A(), s.B(), 0, 0, 1, 1, 0});
             return Call("physics_joint_set_value", s.a, {joint, 23, nan});
         },
         "b2IsValid(torque) && torque >= 0.0f ", nan},
        {"friction joint force negative",
         [&](const Scene& s) {
             const double joint = Call("physics_joint_friction_create", s.a, {s.A(), s.B(), 0, 0, 1, 1, 0});
             return Call("physics_joint_set_value", s.a, {joint, 24, -1});
         },
         "b2IsValid(force) && force >= 0.0f ", nan},
        // Particles: rays the library would refuse are not cast.
        {"particle at NaN",
         [&](const Scene&) {
             // The particle is still made and gets id 0, with no error. The steps that follow have
             // to get along with its position.
             return Call("physics_particle_create", nullptr, {0, nan, 0, 0, 0, 0xFFFFFF, 1, 0});
         },
         "", 0},
        {"gravity NaN (refused) with a particle",
         [&](const Scene&) {
             // The refused gravity leaves the world's own in force, so the particle made next
             // drops between a and b towards g during the steps.
             Call("physics_world_gravity", nullptr, {nan, nan});
             return Call("physics_particle_create", nullptr, {0, 50, -100, 0, 0, 0xFFFFFF, 1, 0});
         },
         "gravity.IsValid() ", 0},
        {"group polygon of nearly collinear points",
         [&](const Scene&) {
             Call("physics_particle_group_begin", nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
             Call("physics_particle_group_polygon", nullptr, {});
             for (const auto& [x, y] : sliver)
                 Call("physics_particle_group_add_point", nullptr, {x, y});
             // The points are accepted one by one and the polygon is judged when the group ends,
             // which then answers -1 and makes no group.
             return Call("physics_particle_group_end", nullptr, {});
         },
         "area > b2_epsilon ", -1},
        {"region polygon with a NaN point",
         [&](const Scene&) {
             // The second of the four points is NaN. Comparisons with it are false, so the
             // library's walk around the hull can miss its starting point and run on until it has
             // used up the vertices it has room for.
             CDS_List* list = new CDS_List();
             const int32_t id = DS_AddList(list);
             for (const RValue& number : Reals({0, 0, nan, nan, 50, 0, 0, 50}))
                 list->Add(&number);
             Call("physics_particle_delete_region_poly", nullptr, {static_cast<double>(id)});
             delete DS_ListTable.Take(id);
             return 0.0;
         },
         "m < b2_maxPolygonVertices ", 0},
        {"particle data at the last index",
         [&](const Scene&) {
             // From the last index, adding even one particle would overflow a 32-bit integer. The
             // call reports nothing, answers -1 and leaves the buffer empty, although the world
             // does hold a particle.
             const int32_t buffer = Buffer_Create(64, buffer_grow, 1);
             Call("physics_particle_create", nullptr, {0, 50, -100, 0, 0, 0xFFFFFF, 1, 0});
             const double answer = Call("physics_particle_get_data_particle", nullptr,
                                        {INT_MAX, static_cast<double>(buffer), 2});
             EXPECT_EQ(Buffer_GetFromIndex(buffer)->usedSize, 0);
             Buffer_DestroyIndex(buffer);
             return answer;
         },
         "", -1},
    };
    for (const Case& c : cases) {
        const Scene scene = RunCase(c);
        // The bodies and the world must still be usable after the steps: an ordinary joint between
        // a and b is built and has to get a positive id.
        EXPECT_GT(Call("physics_joint_distance_create", scene.a, {scene.A(), scene.B(), 0, 0, 100, 0, 0}), 0)
            << c.what;
        // The pointer is cleared with the delete, so the next case starts in a room without a
        // world.
        delete World();
        m_room->world = nullptr;
    }
}

// Forces, impulses, torques, gravity and the values of joint motors and springs that are not finite
// would spread through the bodies at the next step as the velocities would: each is refused with its
// expression and changes nothing (a joint builder answers -1, a joint keeps its value), and the bodies
// step on to finite places.
TEST_F(PhysicsLibraryChecksTest, ValuesThatAreNotFiniteAreRefusedAsVelocitiesAre) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // A joint of the scene's two boxes made by the builder from its arguments after the two instances.
    const auto joint = [](const Scene& s, const char* builder, std::vector<double> args) {
        // Puts a and b in front, so the rows list what follows the two instances, beginning with
        // the anchor point.
        args.insert(args.begin(), {s.A(), s.B()});
        return Call(builder, s.a, args);
    };
    // The joint's value of the kind after an attempt to set it.
    const auto setThenGet = [](const Scene& s, double id, double kind, double value) {
        // A refused set must leave the joint as it was built, so the rows expect the builder's
        // value and not the one written.
        Call("physics_joint_set_value", s.a, {id, kind, value});
        return Call("physics_joint_get_value", s.a, {id, kind});
    };
    const char* revolute = "physics_joint_revolute_create";
    const char* prismatic = "physics_joint_prismatic_create";
    const char* wheel = "physics_joint_wheel_create";
    const char* weld = "physics_joint_weld_create";
    const char* friction = "physics_joint_friction_create";
    const Case cases[] = {
        {"force NaN",
         [&](const Scene& s) {
             return Call("physics_apply_force", s.a, {0, 0, nan, 0});
         },
         "force.IsValid() ", nan},
        {"force at an infinite point",
         [&](const Scene& s) {
             // The force is finite, but an infinite point would give an infinite torque, so the
             // point is checked separately.
             return Call("physics_apply_force", s.a, {inf, 0, 1, 0});
         },
         "point.IsValid() ", nan},
        {"impulse infinite",
         [&](const Scene& s) {
             return Call("physics_apply_impulse", s.a, {0, 0, 0, -inf});
         },
         "impulse.IsValid() ", nan},
        {"local force NaN",
         [&](const Scene& s) {
             return Call("physics_apply_local_force", s.a, {0, 0, nan, nan});
         },
         "force.IsValid() ", nan},
        {"local impulse at NaN",
         [&](const Scene& s) {
             return Call("physics_apply_local_impulse", s.a, {nan, 0, 1, 0});
         },
         "point.IsValid() ", nan},
        {"torque infinite", [&](const Scene& s) { return Call("physics_apply_torque", s.a, {inf}); },
         "b2IsValid(torque) ", nan},
        {"angular impulse NaN",
         [&](const Scene& s) { return Call("physics_apply_angular_impulse", s.a, {nan}); },
         "b2IsValid(impulse) ", nan},
        {"gravity infinite",
         [&](const Scene&) {
             return Call("physics_world_gravity", nullptr, {0, inf});
         },
         "gravity.IsValid() ", nan},
        {"revolute motor speed NaN",
         [&](const Scene& s) {
             return joint(s, revolute, {50, 0, 0, 0, 0, 10, nan, 1, 0});
         },
         "b2IsValid(speed) ", -1},
        {"revolute motor torque infinite",
         [&](const Scene& s) {
             return joint(s, revolute, {50, 0, 0, 0, 0, inf, 1, 1, 0});
         },
         "b2IsValid(torque) ", -1},
        {"prismatic motor force NaN",
         [&](const Scene& s) {
             return joint(s, prismatic, {50, 0, 1, 0, 0, 0, 0, nan, 1, 1, 0});
         },
         "b2IsValid(force) ", -1},
        {"wheel spring frequency infinite",
         [&](const Scene& s) {
             return joint(s, wheel, {50, 0, 0, 1, 0, 0, 0, inf, 0.5, 0});
         },
         "b2IsValid(frequency) ", -1},
        {"wheel spring damping NaN",
         [&](const Scene& s) {
             return joint(s, wheel, {50, 0, 0, 1, 0, 0, 0, 4, nan, 0});
         },
         "b2IsValid(dampingRatio) ", -1},
        {"weld spring frequency infinite",
         [&](const Scene& s) {
             return joint(s, weld, {50, 0, 0, inf, 0.5, 0});
         },
         "b2IsValid(frequency) ", -1},
        {"friction joint force NaN",
         [&](const Scene& s) {
             return joint(s, friction, {50, 0, nan, 1, 0});
         },
         "b2IsValid(force) && force >= 0.0f ", -1},
        {"friction joint torque negative",
         [&](const Scene& s) {
             // A friction joint's limits must also not be negative, so -1 is refused with the same
             // text as a value that is not finite.
             return joint(s, friction, {50, 0, 1, -1, 0});
         },
         "b2IsValid(torque) && torque >= 0.0f ", -1},
        {"motor speed set infinite",
         [&](const Scene& s) {
             // The joint is built with a motor speed of 2, which is what must be read back after
             // the refused write.
             return setThenGet(s, joint(s, revolute, {50, 0, 0, 0, 0, 10, 2, 1, 0}), 7, inf);
         },
         "b2IsValid(speed) ", 2},
        {"motor torque set NaN",
         [&](const Scene& s) {
             // Torque 10 and speed 2 go in side by side. Reading 10 shows that the torque was kept
             // and that the kind asked for is the right one.
             return setThenGet(s, joint(s, wheel, {50, 0, 0, 1, 1, 10, 2, 0, 0, 0}), 10, nan);
         },
         "b2IsValid(torque) ", 10},
        {"motor force set infinite",
         [&](const Scene& s) {
             return setThenGet(s, joint(s, prismatic, {50, 0, 1, 0, 0, 0, 0, 10, 2, 1, 0}), 14, -inf);
         },
         "b2IsValid(force) ", 10},
        {"spring damping set NaN",
         [&](const Scene& s) {
             return setThenGet(s, joint(s, "physics_joint_distance_create", {0, 0, 100, 0, 0}), 17, nan);
         },
         "b2IsValid(dampingRatio) ", 0},
        {"spring frequency set infinite",
         [&](const Scene& s) {
             return setThenGet(s, joint(s, weld, {50, 0, 0, 4, 0.5, 0}), 18, inf);
         },
         "b2IsValid(frequency) ", 4},
    };
    for (const Case& c : cases) {
        const Scene scene = RunCase(c);
        // Both boxes are checked, because a joint carries a bad value from one to the other. An
        // instance without a body and a static one would show nothing.
        for (const CInstance* body : {scene.a, scene.b}) {
            EXPECT_TRUE(BodyOf(body)->GetPosition().IsValid()) << c.what;
            EXPECT_TRUE(std::isfinite(BodyOf(body)->GetAngle())) << c.what;
        }
        delete World();
        m_room->world = nullptr;
    }
}

// Particles dropping onto a ball far from the origin, where a step along the surface is smaller than
// the coordinates' precision: the slide ray would start and end at one point.
TEST_F(PhysicsLibraryChecksTest, ParticlesLandingOnABallFarOutSlideWithoutARayOfNoLength) {
    // There is no gravity, so the particles move by the speed they are given and the depth they
    // reach in one step can be worked out.
    MakeWorld(0.1f, 60, 0.0f);
    Body(0, 1000, 1000, 10, 0, 0); // a static ball of 1 m at (100, 100) m
    // The particles start within 0.1 pixel, or 0.01 m, of the ball's top, where the surface is
    // almost level and a slide along it is tiny. At 100 m neighbouring floats are about 8e-6 m
    // apart, so a shorter slide rounds to nothing.
    for (int32_t i = 0; i < 200; ++i) {
        // Just beside the top, falling about 0.01 m into the ball in one step of 1/60 s.
        const double x = 1000 + 0.0005 * i;
        // The top of the ball is at y = 990, so the start is 0.005 m above it. Falling at 0.9 m/s
        // for 1/60 s covers 0.015 m, which ends about 0.01 m inside.
        EXPECT_GE(Call("physics_particle_create", nullptr, {0, x, 989.95, 0, 9, 0xFFFFFF, 1, 0}), 0);
    }
    World()->particles.radius = 1e-7f; // too small to push each other
    World()->Update(60, false, m_room.get());
    for (int32_t i = 0; i < World()->particles.Count(); ++i) {
        const b2Vec2 p = World()->particles.Positions()[i];
        // The ball has a radius of 1 m, and a particle may end at most 0.01 m inside it. A
        // position that became NaN would fail the comparison too.
        EXPECT_GE(b2Distance(p, b2Vec2(100, 100)), 1.0f - 0.01f) << i;
    }
}
