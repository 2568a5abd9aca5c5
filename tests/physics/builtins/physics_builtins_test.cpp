/*
 * Calls the physics built-ins the way a script does: the family is registered into an emptied
 * function table, a built-in is looked up by name and given plain numbers, and the test checks its
 * answer, its error text or the state it leaves in the room's world. One helper returns the answer
 * and a second, built on it, returns the error text. The room's world is shared state that the
 * tests attach, detach and delete themselves, and a body has to be made while a world is attached.
 * Many checks depend on the calls before them, because fixture and particle ids count up from 0.
 */
#include "physics/physics_test_world.h"

#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_tables.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "physics/builtins/physics_builtin_table.h"
#include "physics/builtins/physics_builtins.h"
#include "support/builtin_by_name.h"
#include "support/collector_root.h"
#include "support/converting_struct.h"

#include <cmath>
#include <map>

class PhysicsBuiltinsTest : public PhysicsWorldTest {
  protected:
    // The table is emptied before the family registers, so the first physics built-in gets id 0
    // and the registration test can compare ids with list positions.
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        Function_FreeTable();
        Physics_RegisterFunctions();
    }
    // Undoes SetUp in reverse: the function table goes first, then whatever the base fixture
    // holds.
    void TearDown() override {
        Function_FreeTable();
        PhysicsWorldTest::TearDown();
    }
    // Calls the built-in with self (and other) and number arguments; the number it answers.
    static double Call(const char* name, QXObjectBase* self, const std::vector<double>& numbers) {
        std::vector<RValue> args = Reals(numbers);
        // The holder owns the result value for the length of the call, so an answer that needs
        // releasing is released when the helper returns.
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        // An answer that is not a number becomes -12345, which none of the tests here expects, so
        // it cannot pass for the real answers 0, 1 and -1.
        return RValue_GetKind(result.get()) == RVK_NUMBER ? result->val : -12345;
    }
    // The answer is thrown away and the reported text returned. A call that reports nothing gives
    // an empty string, which is how tests below check that a call was accepted.
    static std::string ErrorOf(const char* name, QXObjectBase* self, const std::vector<double>& numbers) {
        return testvalues::ErrorOf([&] { Call(name, self, numbers); });
    }
    static std::vector<double> Zeros(int32_t count) { return std::vector<double>(static_cast<size_t>(count), 0.0); }
};

// The list is compared by position as well as by content: a built-in's id is its index in the
// table, so a row that is moved, added or removed shifts the ids after it and fails here.
TEST_F(PhysicsBuiltinsTest, TheFamilyRegistersItsNamesCountsAndOrder) {
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"physics_world_create", 1},
        {"physics_world_gravity", 2},
        {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1},
        {"physics_world_draw_debug", 1},
        {"physics_pause_enable", 1},
        {"physics_fixture_create", 0},
        {"physics_fixture_set_kinematic", 1},
        {"physics_fixture_set_awake", 2},
        {"physics_fixture_set_density", 2},
        {"physics_fixture_set_restitution", 2},
        {"physics_fixture_set_friction", 2},
        {"physics_fixture_set_collision_group", 2},
        {"physics_fixture_set_sensor", 2},
        {"physics_fixture_set_linear_damping", 2},
        {"physics_fixture_set_angular_damping", 2},
        {"physics_fixture_set_circle_shape", 2},
        {"physics_fixture_set_box_shape", 3},
        {"physics_fixture_set_edge_shape", 5},
        {"physics_fixture_set_polygon_shape", 1},
        {"physics_fixture_set_chain_shape", 2},
        {"physics_fixture_add_point", 3},
        {"physics_fixture_bind", 2},
        {"physics_fixture_bind_ext", 4},
        {"physics_fixture_delete", 1},
        {"physics_apply_force", 4},
        {"physics_apply_impulse", 4},
        {"physics_apply_angular_impulse", 1},
        {"physics_apply_local_force", 4},
        {"physics_apply_local_impulse", 4},
        {"physics_apply_torque", 1},
        {"physics_mass_properties", 4},
        {"physics_draw_debug", 0},
        {"physics_test_overlap", 4},
        {"physics_remove_fixture", 2},
        {"physics_get_friction", 1},
        {"physics_get_density", 1},
        {"physics_get_restitution", 1},
        {"physics_set_friction", 2},
        {"physics_set_density", 2},
        {"physics_set_restitution", 2},
        {"physics_joint_distance_create", 7},
        {"physics_joint_rope_create", 8},
        {"physics_joint_revolute_create", 11},
        {"physics_joint_prismatic_create", 13},
        {"physics_joint_pulley_create", 12},
        {"physics_joint_wheel_create", 12},
        {"physics_joint_gear_create", 5},
        {"physics_joint_weld_create", 8},
        {"physics_joint_friction_create", 7},
        {"physics_joint_enable_motor", 2},
        {"physics_joint_get_value", 2},
        {"physics_joint_set_value", 3},
        {"physics_joint_delete", 1},
        {"physics_particle_create", 8},
        {"physics_particle_delete", 1},
        {"physics_particle_delete_region_circle", 3},
        {"physics_particle_delete_region_box", 4},
        {"physics_particle_delete_region_poly", 1},
        {"physics_particle_set_flags", 2},
        {"physics_particle_set_category_flags", 2},
        {"physics_particle_draw", 4},
        {"physics_particle_draw_ext", 9},
        {"physics_particle_count", 0},
        {"physics_particle_get_data", 2},
        {"physics_particle_get_data_particle", 3},
        {"physics_particle_get_max_count", 0},
        {"physics_particle_get_radius", 0},
        {"physics_particle_get_density", 0},
        {"physics_particle_get_damping", 0},
        {"physics_particle_get_gravity_scale", 0},
        {"physics_particle_set_max_count", 1},
        {"physics_particle_set_radius", 1},
        {"physics_particle_set_density", 1},
        {"physics_particle_set_damping", 1},
        {"physics_particle_set_gravity_scale", 1},
        {"physics_particle_group_begin", 12},
        {"physics_particle_group_circle", 1},
        {"physics_particle_group_box", 2},
        {"physics_particle_group_polygon", 0},
        {"physics_particle_group_add_point", 2},
        {"physics_particle_group_end", 0},
        {"physics_particle_group_join", 2},
        {"physics_particle_group_delete", 1},
        {"physics_particle_group_count", 1},
        {"physics_particle_group_get_data", 3},
        {"physics_particle_group_get_mass", 1},
        {"physics_particle_group_get_inertia", 1},
        {"physics_particle_group_get_centre_x", 1},
        {"physics_particle_group_get_centre_y", 1},
        {"physics_particle_group_get_vel_x", 1},
        {"physics_particle_group_get_vel_y", 1},
        {"physics_particle_group_get_ang_vel", 1},
        {"physics_particle_group_get_x", 1},
        {"physics_particle_group_get_y", 1},
        {"physics_particle_group_get_angle", 1},
        {"physics_particle_set_group_flags", 2},
        {"physics_particle_get_group_flags", 1},
    };
    // An ASSERT, because the loop below indexes the table by the length of the expected list and
    // would read past the registered records if there were fewer.
    ASSERT_EQ(g_BuiltinFunctions.count, static_cast<int32_t>(expected.size()));
    for (size_t id = 0; id < expected.size(); ++id) {
        EXPECT_STREQ(g_BuiltinFunctions.records[id].name, expected[id].first);
        EXPECT_EQ(g_BuiltinFunctions.records[id].argumentCount, expected[id].second) << expected[id].first;
    }
}

// Each row refuses a missing room, world, fixture definition or body with its own text, and does
// nothing more.
TEST_F(PhysicsBuiltinsTest, EveryRowNamesWhatIsMissing) {
    // Built-ins whose error text carries another name than their own. For example
    // physics_particle_get_radius reports "physics_particle_radius() The current room does not
    // have ...". A particle built-in that is not listed reports under its registered name.
    const std::map<std::string, std::string> particleTexts = {
        {"physics_particle_draw", "physics_particles_draw"},
        {"physics_particle_draw_ext", "physics_particles_draw"},
        {"physics_particle_get_data", "physics_particle_data"},
        {"physics_particle_get_max_count", "physics_particle_max_count"},
        {"physics_particle_get_radius", "physics_particle_radius"},
        {"physics_particle_get_density", "physics_particle_density"},
        {"physics_particle_get_damping", "physics_particle_damping"},
        {"physics_particle_get_gravity_scale", "physics_particle_gravity_scale"},
    };
    const std::string noWorld = "The current room does not have a physics world representation";
    const std::string noBind = "Cannot bind a fixture if no physics world exists for the current room";
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    // This instance is never given a body, so it serves for the missing-body check of any row that
    // needs one.
    CInstance* self = Create(0);
    const int32_t fixture = CPhysicsFixture::Create()->id;
    int32_t rowCount = 0;
    const PhysicsBuiltinRow* rows = PhysicsBuiltins_Rows(&rowCount);
    for (int32_t r = 0; r < rowCount; ++r) {
        const PhysicsBuiltinRow& row = rows[r];
        const std::string name = row.name;
        std::vector<double> args = Zeros(row.argumentCount);
        // A scale of 0 is refused with an error of its own, which would hide the missing-room text
        // and break the empty text expected below.
        if (name == "physics_world_create") args[0] = 0.1;
        // The needs are tested in the order fixture, body, world. With zeros the fixture id is 0,
        // which names no definition here; the real id then replaces it so that the later checks
        // get past this one.
        if (row.needs & NEED_FIXTURE) {
            EXPECT_EQ(ErrorOf(row.name, self, args), "The physics fixture does not exist") << name;
            args[0] = fixture;
        }
        // No world is attached at this point either, so a row that needs both a body and a world
        // has to name the body first.
        if (row.needs & NEED_BODY) {
            EXPECT_EQ(ErrorOf(row.name, self, args), "The instance does not have an associated physics representation")
                << name;
        }
        // Rows that need neither a room nor a world have nothing left to refuse, and calling them
        // with zeros would test something else.
        if (!(row.needs & (NEED_ROOM | NEED_WORLD))) continue;
        std::string expected = noWorld;
        if (name.rfind("physics_particle", 0) == 0) {
            const auto alias = particleTexts.find(name);
            expected = (alias != particleTexts.end() ? alias->second : name) + "() " + noWorld;
        } else if (name == "physics_pause_enable") {
            expected = "physics_pause_enable() " + noWorld;
        } else if (name == "physics_fixture_bind" || name == "physics_fixture_bind_ext" ||
                   name == "physics_remove_fixture") {
            expected = noBind;
        } else if (name == "physics_world_create") {
            // Creating a world is the one thing that may succeed without one, so no error is
            // expected.
            expected = "";
        }
        // A self with a body in a room whose world is taken away for the call.
        CPhysicsWorld* world = MakeWorld();
        // The body has to be made while the world is attached. Detaching the world afterwards
        // leaves a caller that passes the body check, so the missing world is what gets reported.
        CInstance* withBody = Body(0, 0, 0, 5, 5, 1);
        m_room->world = nullptr;
        EXPECT_EQ(ErrorOf(row.name, withBody, args), expected) << name;
        // For the other rows the pointer is still null, which delete ignores.
        delete m_room->world; // physics_world_create made one
        // The detached world is put back first so that World() answers it and it is deleted with
        // its body. The pointer is then cleared, or the next row would start with a dangling
        // world.
        m_room->world = world;
        delete World();
        m_room->world = nullptr;
        if (row.needs & NEED_ROOM) {
            // The current room is taken away for this one call and restored at once, since the
            // rows that follow need it.
            Room_Current = nullptr;
            EXPECT_EQ(ErrorOf(row.name, self, args), "No room is available to create a physics world for") << name;
            Room_Current = m_room.get();
        }
    }
}

// The second instance is made wrong in steps, first an id that names nothing and then an instance
// without a body, while the first stays valid. Each builder thus has to look at both.
TEST_F(PhysicsBuiltinsTest, JointBuildersFindBothInstancesThenTheirBodies) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    MakeWorld();
    CInstance* plain = Create(0);
    CInstance* body = Body(0, 0, 0, 5, 5, 1);
    // The name called, with the prefix of its missing-body text. They differ for the rope joint,
    // which reports as physics_rope_distance_create.
    const std::vector<std::pair<const char*, const char*>> builders = {
        {"physics_joint_distance_create", "physics_joint_distance_create"},
        {"physics_joint_rope_create", "physics_rope_distance_create"},
        {"physics_joint_revolute_create", "physics_joint_revolute_create"},
        {"physics_joint_prismatic_create", "physics_joint_prismatic_create"},
        {"physics_joint_pulley_create", "physics_joint_pulley_create"},
        {"physics_joint_wheel_create", "physics_joint_wheel_create"},
        {"physics_joint_gear_create", "physics_joint_gear_create"},
        {"physics_joint_weld_create", "physics_joint_weld_create"},
        {"physics_joint_friction_create", "physics_joint_friction_create"},
    };
    for (const auto& [name, prefix] : builders) {
        int32_t count = 0;
        BuiltinFunction* record = nullptr;
        // The argument count comes from the registered record, so one loop can give every builder
        // a list of its own length, from 5 for the gear to 13 for the prismatic joint.
        Function_GetById(Function_FindBuiltin(name), &record, nullptr, &count);
        std::vector<double> args = Zeros(count);
        args[0] = body->id;
        args[1] = 100999;
        EXPECT_EQ(ErrorOf(name, body, args), "Unable to find instance: 100999") << name;
        args[1] = plain->id;
        EXPECT_EQ(ErrorOf(name, body, args),
                  std::string(prefix) + ": An instance does not have an associated physics representation");
        // The second argument still names the instance without a body, so this also shows that a
        // missing world is reported ahead of a missing body.
        CPhysicsWorld* world = World();
        m_room->world = nullptr;
        EXPECT_EQ(ErrorOf(name, body, args), "The current room does not have a physics world representation") << name;
        m_room->world = world;
    }
    // -1 names the caller, so both instances are the same body here, yet the unknown joint ids 77
    // and 78 are what is reported.
    EXPECT_EQ(ErrorOf("physics_joint_gear_create", body, {-1, -1, 77, 78, 1}), "A joint does not exist");
    EXPECT_EQ(ErrorOf("physics_joint_get_value", body, {77, 0}), "A joint does not exist");
    EXPECT_EQ(ErrorOf("physics_joint_set_value", body, {77, 0, 1}), "A joint does not exist");
    EXPECT_EQ(ErrorOf("physics_joint_enable_motor", body, {77, 1}), "A joint does not exist");
}

TEST_F(PhysicsBuiltinsTest, BindingResolvesTargetsAndAnswersTheLastFixtureId) {
    // Two objects, of which object 1 never gets an instance, so it can serve as a target that
    // matches nothing.
    ASSERT_TRUE(LoadPhysicsObjects({{}, {}}));
    MakeWorld();
    CInstance* a = Create(0);
    CInstance* b = Create(0, 50, 0);
    const double fixture = Call("physics_fixture_create", nullptr, {});
    Call("physics_fixture_set_box_shape", nullptr, {fixture, 5, 5});
    EXPECT_EQ(Call("physics_fixture_bind", a, {fixture, 1}), -1); // object 1 has no instances
    EXPECT_EQ(a->physicsObject, nullptr);
    // -3 is the script value for all instances, so a and b each get a body. The answer 0 shows
    // that fixture ids count per body: numbered across bodies, the fixture on b would have been 1.
    EXPECT_EQ(Call("physics_fixture_bind", a, {fixture, -3}), 0);
    EXPECT_NE(a->physicsObject, nullptr);
    EXPECT_NE(b->physicsObject, nullptr);
    // -1 binds to the caller, which already has fixture 0, so the second one on the same body is
    // 1.
    EXPECT_EQ(Call("physics_fixture_bind_ext", a, {fixture, -1, 3, 0}), 1);

    // Values out of range are brought into range when they are set: a friction of -1 is stored as
    // 0, and the collision group keeps its low 16 bits, so 65537 (0x10001) becomes 1.
    Call("physics_fixture_set_friction", nullptr, {fixture, -1});
    Call("physics_fixture_set_collision_group", nullptr, {fixture, 65537});
    EXPECT_EQ(CPhysicsFixture::Find(static_cast<int32_t>(fixture))->friction, 0);
    EXPECT_EQ(CPhysicsFixture::Find(static_cast<int32_t>(fixture))->groupIndex, 1);
    const double circle = Call("physics_fixture_create", nullptr, {});
    Call("physics_fixture_set_circle_shape", nullptr, {circle, 5});
    // Points belong to polygon definitions, so a definition that already has a circle shape
    // refuses one.
    EXPECT_EQ(ErrorOf("physics_fixture_add_point", nullptr, {circle, 1, 1}),
              "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    // Deleting the definition does not take back what was bound from it: the calls below still
    // reach fixtures 0 and 1 on a.
    Call("physics_fixture_delete", nullptr, {fixture});
    Call("physics_fixture_delete", nullptr, {fixture}); // ignored

    EXPECT_EQ(Call("physics_get_density", a, {0}), 0); // density 0: static
    // The body has no fixture 9, and the answer is 0 rather than an error.
    EXPECT_EQ(Call("physics_get_density", a, {9}), 0);
    EXPECT_EQ(Call("physics_set_friction", a, {0, -5}), 0);
    EXPECT_EQ(Call("physics_get_friction", a, {0}), 0);
    // The overlap test with -1 moves the caller's own shapes against its own body.
    EXPECT_EQ(Call("physics_test_overlap", a, {2, 0, 0, -1}), 1);
    // Moved 2 pixels, the box still covers part of where its body is; moved 500 pixels, it is
    // clear of it.
    EXPECT_EQ(Call("physics_test_overlap", a, {500, 0, 0, -1}), 0);
    // The answer tells whether a fixture was removed: 1 the first time, 0 once it is gone.
    EXPECT_EQ(Call("physics_remove_fixture", a, {-1, 1}), 1);
    EXPECT_EQ(Call("physics_remove_fixture", a, {-1, 1}), 0);
    // Target 0 below is object 0, whose instances are a and b, so both must lose their bodies
    // before the answer can be -1.
    Physics_DestroyObject(a);
    Physics_DestroyObject(b);
    EXPECT_EQ(Call("physics_remove_fixture", a, {0, 0}), -1); // no target has a body
}

// Walks one world through its life: refused scales leave none, a good scale makes it, and a second
// create changes the scale of the existing world instead of replacing it.
TEST_F(PhysicsBuiltinsTest, TheWorldBuiltInsMakeAndSetTheRoomsWorld) {
    EXPECT_EQ(ErrorOf("physics_world_gravity", nullptr, {0, 5}),
              "The current room does not have a physics world representation");
    // A scale that no length can be divided by makes no world.
    for (double scale : {0.0, -0.1, std::nan(""), HUGE_VAL})
        EXPECT_EQ(ErrorOf("physics_world_create", nullptr, {scale}),
                  "physics_world_create() The scale must be a number above 0")
            << scale;
    EXPECT_EQ(World(), nullptr);
    Call("physics_world_create", nullptr, {0.1});
    ASSERT_NE(World(), nullptr);
    CPhysicsWorld* world = World();
    // A refused scale must leave the existing world alone too, so the scale read next is still
    // 0.1.
    EXPECT_NE(ErrorOf("physics_world_create", nullptr, {0}), "");
    EXPECT_EQ(World()->scale, 0.1f);
    Call("physics_world_create", nullptr, {0.5});
    // The pointer is unchanged, so what was taken from the world before the second create is still
    // valid.
    EXPECT_EQ(World(), world);
    EXPECT_EQ(World()->scale, 0.5f);
    Call("physics_world_gravity", nullptr, {1, 2});
    // Gravity goes in as given: with a scale of 0.5 the y value is still 2.
    EXPECT_EQ(World()->World()->GetGravity().y, 2);
    Call("physics_world_update_speed", nullptr, {90});
    Call("physics_world_update_iterations", nullptr, {4});
    Call("physics_pause_enable", nullptr, {1});
    EXPECT_EQ(World()->updateSpeed, 90);
    EXPECT_EQ(World()->iterations, 4);
    EXPECT_TRUE(World()->paused);
}

TEST_F(PhysicsBuiltinsTest, ParticleBuiltInsConvertAndAnswerMinusOneForData) {
    MakeWorld();
    // The first particle of a new world gets id 0, so 0 is a success here and not a missing
    // result.
    EXPECT_EQ(Call("physics_particle_create", nullptr, {0, 10, 20, 0, 0, 0xFF, 0.5, 3}), 0);
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 1);
    Call("physics_particle_set_radius", nullptr, {8});
    EXPECT_NEAR(Call("physics_particle_get_radius", nullptr, {}), 8, 1e-5);
    const int32_t buffer = Buffer_Create(64, buffer_fixed, 1);
    // -1 is the ordinary answer of this built-in, not a failure. That it worked shows in the
    // buffer, where the one particle has written 8 bytes.
    EXPECT_EQ(Call("physics_particle_get_data", nullptr, {static_cast<double>(buffer), 2}), -1);
    EXPECT_EQ(Buffer_GetFromIndex(buffer)->usedSize, 8);
    EXPECT_EQ(ErrorOf("physics_particle_get_data", nullptr, {999, 2}), "Illegal Buffer Index");
    Buffer_DestroyIndex(buffer);
    EXPECT_EQ(ErrorOf("physics_particle_delete_region_poly", nullptr, {12345}),
              "Data structure with index does not exist.");
    // Groups: a free id reads 0.
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {4}), 0);
    EXPECT_EQ(Call("physics_particle_get_group_flags", nullptr, {4}), 0);
    // A group is built in three steps that must come in this order: begin takes the position and
    // settings, the shape call adds the outline, and end makes the particles and answers the group
    // id, here 0.
    Call("physics_particle_group_begin", nullptr, {0, 0, 100, 50, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Call("physics_particle_group_circle", nullptr, {20});
    EXPECT_EQ(Call("physics_particle_group_end", nullptr, {}), 0);
    EXPECT_GT(Call("physics_particle_group_count", nullptr, {0}), 0);
    EXPECT_NEAR(Call("physics_particle_group_get_x", nullptr, {0}), 100, 1e-4);
    // The centre follows from the particles that fill the circle, which need not lie evenly about
    // its middle, so the tolerance is far wider than for the group's own position.
    EXPECT_NEAR(Call("physics_particle_group_get_centre_y", nullptr, {0}), 50, 2);
}

// The region list holds x, y alternately (a last odd number is dropped); an empty list deletes nothing;
// one or two points, or points the library welds into fewer than three, is its polygon error and deletes
// nothing.
TEST_F(PhysicsBuiltinsTest, ARegionPolygonTakesItsPointsFromTheListInPairs) {
    MakeWorld();
    World()->particles.radius = 0.1f; // particles a metre apart do not push each other
    // Ten particles in a row at x = 5, 15, ... 95 pixels, so a region ending at x = 50 splits them
    // five and five.
    for (int32_t i = 0; i < 10; ++i)
        Call("physics_particle_create", nullptr, {0, 10.0 * i + 5, 5, 0, 0, 0xFF, 1, 0});
    CDS_List* list = new CDS_List();
    const int32_t id = DS_AddList(list);
    // Refills the one list, asks for the deletion and steps the world once, because deleted
    // particles leave the count at the next step.
    auto deleteIn = [&](const std::vector<double>& numbers) {
        list->Clear();
        for (const RValue& number : Reals(numbers))
            list->Add(&number);
        const std::string error = ErrorOf("physics_particle_delete_region_poly", nullptr, {static_cast<double>(id)});
        World()->Update(60, false, m_room.get());
        return error;
    };
    const std::string tooFew = "3 <= count && count <= b2_maxPolygonVertices ";
    // An odd last number is dropped before the points are counted: {0} gives no point at all, but
    // unlike the empty list it is refused, and five numbers give two points, one short of a
    // polygon.
    const std::vector<std::pair<std::vector<double>, std::string>> refused = {
        {{}, ""}, // an empty list deletes nothing
        {{0}, tooFew},
        {{0, 0}, tooFew},
        {{0, 0, 50, 0, 50}, tooFew},
        {{0, 0, 0.01, 0, 50, 50}, "false "}, // the first two points are one to the library: too few
        {{0, 0, 50, 0, 100, 0}, "false "},    // a hull of two points
        {{-926.552658, -163.291111, -909.459915, -154.74474, 363.89328, 481.932411}, "area > b2_epsilon "},
    };
    for (const auto& [numbers, error] : refused)
        EXPECT_EQ(deleteIn(numbers), error) << numbers.size() << " numbers";
    EXPECT_EQ(World()->particles.Count(), 10);

    // A square over the first half of the row, in pixels, with a stray last number.
    EXPECT_EQ(deleteIn({0, 0, 50, 0, 50, 50, 0, 50, 999}), "");
    // The particles at 5 to 45 are gone and those at 55 to 95 remain. Positions are held in
    // metres, so dividing by the scale turns them back into pixels.
    ASSERT_EQ(World()->particles.Count(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_GT(World()->particles.Positions()[i].x / World()->scale, 50) << i;
    // Take removes the list from the table and hands it over, so the test has to delete it.
    delete DS_ListTable.Take(id);
}

// The points are copied out of the list before they are converted: a struct point whose valueOf
// destroys the list leaves the copy to be read, and the square still deletes its half of the row.
TEST_F(PhysicsBuiltinsTest, ARegionPolygonPointThatDestroysTheListLeavesTheCopiedPoints) {
    testroots::InstallMainThreadCollector(); // the struct is the collector's
    MakeWorld();
    World()->particles.radius = 0.1f;
    for (int32_t i = 0; i < 10; ++i)
        Call("physics_particle_create", nullptr, {0, 10.0 * i + 5, 5, 0, 0, 0xFF, 1, 0});
    CDS_List* list = new CDS_List();
    const int32_t id = DS_AddList(list);
    // Converting this value to a number runs the lambda, which takes the list out of the table and
    // deletes it while the built-in is still working through the points.
    const RValue destroying = testvalues::ConvertingStruct([id] { delete DS_ListTable.Take(id); });
    list->Add(&destroying);
    // The struct fills the place of the first x, and with these seven numbers the list holds four
    // points.
    for (const RValue& number : Reals({0, 50, 0, 50, 50, 0, 50}))
        list->Add(&number);
    EXPECT_EQ(ErrorOf("physics_particle_delete_region_poly", nullptr, {static_cast<double>(id)}), "");
    // The code run on conversion is shared between tests, so it is cleared before a later
    // conversion could run it with this test's list id.
    testvalues::ConvertingStructCode() = nullptr;
    // Shows that the conversion did run. The list is already deleted, so there is nothing to take
    // from the table at the end.
    EXPECT_EQ(DS_ListTable.Get(id), nullptr);
    World()->Update(60, false, m_room.get());
    EXPECT_EQ(World()->particles.Count(), 5);
    testroots::RemoveCollectorRoot();
    GC_StopThread();
}
