/*
 * Exposes the physics functions to scripts through one table, in which a row gives a function's
 * name, its argument letters, what must exist before it may run, its error text, its start result
 * and its handler. Registration pairs row k with a small entry function that knows the number k.
 * When a script calls the function, that entry passes its row to a common routine, which converts
 * the arguments, looks up the room's world and the caller's body, makes the checks and only then
 * calls the handler. The handlers therefore receive typed arguments and report back through the
 * call object they are given.
 */
#include "physics/builtins/physics_builtins.h"

#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "physics/builtins/physics_builtin_table.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

// Wording for a failed world check in rows whose message does not begin with a function name. Rows
// that name the function in their message spell the text out in the table instead.
const char kPhysicsNoWorld[] = "The current room does not have a physics world representation";

namespace {

using namespace physics_builtins;

// Used by the two bind rows and also by physics_remove_fixture, so a change of wording shows up in
// all three.
constexpr char kNoWorldToBind[] = "Cannot bind a fixture if no physics world exists for the current room";

// The fields are name, argument count, one letter per argument, needs, world error text, start
// result and handler. The letter string must be as long as the count, because Run reads one letter
// for each argument: physics_fixture_set_edge_shape has 5 and "iffff". A row with NEED_WORLD must
// carry a text, since Run passes it on without a null check; rows without that need leave it null.
// A row with NEED_FIXTURE must have "i" as its first letter, because the fixture id is read from
// integer slot 0.
constexpr PhysicsBuiltinRow kRows[] = {
    {"physics_world_create", 1, "f", NEED_ROOM, nullptr, kPhysicsResultNone, WorldCreate},
    {"physics_world_gravity", 2, "ff", NEED_ROOM | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, WorldGravity},
    {"physics_world_update_speed", 1, "i", NEED_ROOM | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, WorldUpdateSpeed},
    {"physics_world_update_iterations", 1, "i", NEED_ROOM | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, WorldUpdateIterations},
    {"physics_world_draw_debug", 1, "u", NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, WorldDrawDebug},
    {"physics_pause_enable", 1, "b", NEED_WORLD, "physics_pause_enable() The current room does not have a physics world representation", kPhysicsResultNone, PauseEnable},
    {"physics_fixture_create", 0, "", NEED_NONE, nullptr, kPhysicsResultNone, FixtureCreate},
    {"physics_fixture_set_kinematic", 1, "i", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetKinematic},
    {"physics_fixture_set_awake", 2, "ib", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetAwake},
    {"physics_fixture_set_density", 2, "if", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetDensity},
    {"physics_fixture_set_restitution", 2, "if", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetRestitution},
    {"physics_fixture_set_friction", 2, "if", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetFriction},
    {"physics_fixture_set_collision_group", 2, "ii", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetCollisionGroup},
    {"physics_fixture_set_sensor", 2, "ib", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetSensor},
    {"physics_fixture_set_linear_damping", 2, "if", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetLinearDamping},
    {"physics_fixture_set_angular_damping", 2, "if", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetAngularDamping},
    {"physics_fixture_set_circle_shape", 2, "if", NEED_FIXTURE | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, FixtureSetCircleShape},
    {"physics_fixture_set_box_shape", 3, "iff", NEED_FIXTURE | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, FixtureSetBoxShape},
    {"physics_fixture_set_edge_shape", 5, "iffff", NEED_FIXTURE | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, FixtureSetEdgeShape},
    {"physics_fixture_set_polygon_shape", 1, "i", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetPolygonShape},
    {"physics_fixture_set_chain_shape", 2, "ib", NEED_FIXTURE, nullptr, kPhysicsResultNone, FixtureSetChainShape},
    {"physics_fixture_add_point", 3, "iff", NEED_FIXTURE | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, FixtureAddPoint},
    {"physics_fixture_bind", 2, "ii", NEED_FIXTURE | NEED_WORLD, kNoWorldToBind, -1, FixtureBind},
    {"physics_fixture_bind_ext", 4, "iiff", NEED_FIXTURE | NEED_WORLD, kNoWorldToBind, -1, FixtureBindExt},
    {"physics_fixture_delete", 1, "i", NEED_NONE, nullptr, kPhysicsResultNone, FixtureDelete},
    {"physics_apply_force", 4, "ffff", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, ApplyForce},
    {"physics_apply_impulse", 4, "ffff", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, ApplyImpulse},
    {"physics_apply_angular_impulse", 1, "f", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, ApplyAngularImpulse},
    {"physics_apply_local_force", 4, "ffff", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, ApplyLocalForce},
    {"physics_apply_local_impulse", 4, "ffff", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, ApplyLocalImpulse},
    {"physics_apply_torque", 1, "f", NEED_BODY, nullptr, kPhysicsResultNone, ApplyTorque},
    {"physics_mass_properties", 4, "ffff", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, MassProperties},
    {"physics_draw_debug", 0, "", NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, DrawDebug},
    {"physics_test_overlap", 4, "fffi", NEED_BODY | NEED_WORLD, kPhysicsNoWorld, 0, TestOverlap},
    {"physics_remove_fixture", 2, "ii", NEED_WORLD, kNoWorldToBind, -1, RemoveFixture},
    {"physics_get_friction", 1, "i", NEED_BODY, nullptr, -1, GetFriction},
    {"physics_get_density", 1, "i", NEED_BODY, nullptr, -1, GetDensity},
    {"physics_get_restitution", 1, "i", NEED_BODY, nullptr, -1, GetRestitution},
    {"physics_set_friction", 2, "if", NEED_BODY, nullptr, 0, SetFriction},
    {"physics_set_density", 2, "if", NEED_BODY, nullptr, 0, SetDensity},
    {"physics_set_restitution", 2, "if", NEED_BODY, nullptr, 0, SetRestitution},
    {"physics_joint_distance_create", 7, "iiffffb", NEED_NONE, nullptr, -1, JointDistanceCreate},
    {"physics_joint_rope_create", 8, "iifffffb", NEED_NONE, nullptr, -1, JointRopeCreate},
    {"physics_joint_revolute_create", 11, "iiffffbffbb", NEED_NONE, nullptr, -1, JointRevoluteCreate},
    {"physics_joint_prismatic_create", 13, "iiffffffbffbb", NEED_NONE, nullptr, -1, JointPrismaticCreate},
    {"physics_joint_pulley_create", 12, "iifffffffffb", NEED_NONE, nullptr, -1, JointPulleyCreate},
    {"physics_joint_wheel_create", 12, "iiffffbffffb", NEED_NONE, nullptr, -1, JointWheelCreate},
    {"physics_joint_gear_create", 5, "iiiif", NEED_NONE, nullptr, -1, JointGearCreate},
    {"physics_joint_weld_create", 8, "iifffffb", NEED_NONE, nullptr, -1, JointWeldCreate},
    {"physics_joint_friction_create", 7, "iiffffb", NEED_NONE, nullptr, -1, JointFrictionCreate},
    {"physics_joint_enable_motor", 2, "ib", NEED_NONE, nullptr, kPhysicsResultNone, JointEnableMotor},
    {"physics_joint_get_value", 2, "ii", NEED_NONE, nullptr, kPhysicsResultNone, JointGetValue},
    {"physics_joint_set_value", 3, "iif", NEED_NONE, nullptr, kPhysicsResultNone, JointSetValue},
    {"physics_joint_delete", 1, "i", NEED_WORLD, kPhysicsNoWorld, kPhysicsResultNone, JointDelete},
    {"physics_particle_create", 8, "uffffufi", NEED_WORLD, "physics_particle_create() The current room does not have a physics world representation", -1, ParticleCreate},
    {"physics_particle_delete", 1, "i", NEED_WORLD, "physics_particle_delete() The current room does not have a physics world representation", kPhysicsResultNone, ParticleDelete},
    {"physics_particle_delete_region_circle", 3, "fff", NEED_WORLD, "physics_particle_delete_region_circle() The current room does not have a physics world representation", kPhysicsResultNone, ParticleDeleteRegionCircle},
    {"physics_particle_delete_region_box", 4, "ffff", NEED_WORLD, "physics_particle_delete_region_box() The current room does not have a physics world representation", kPhysicsResultNone, ParticleDeleteRegionBox},
    {"physics_particle_delete_region_poly", 1, "i", NEED_WORLD, "physics_particle_delete_region_poly() The current room does not have a physics world representation", kPhysicsResultNone, ParticleDeleteRegionPoly},
    {"physics_particle_set_flags", 2, "iu", NEED_WORLD, "physics_particle_set_flags() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetFlags},
    {"physics_particle_set_category_flags", 2, "iu", NEED_WORLD, "physics_particle_set_category_flags() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetCategoryFlags},
    {"physics_particle_draw", 4, "uiii", NEED_WORLD, "physics_particles_draw() The current room does not have a physics world representation", kPhysicsResultNone, ParticleDraw},
    {"physics_particle_draw_ext", 9, "uiiifffuf", NEED_WORLD, "physics_particles_draw() The current room does not have a physics world representation", kPhysicsResultNone, ParticleDrawExt},
    {"physics_particle_count", 0, "", NEED_WORLD, "physics_particle_count() The current room does not have a physics world representation", -1, ParticleCount},
    {"physics_particle_get_data", 2, "iu", NEED_WORLD, "physics_particle_data() The current room does not have a physics world representation", -1, ParticleGetData},
    {"physics_particle_get_data_particle", 3, "iiu", NEED_WORLD, "physics_particle_get_data_particle() The current room does not have a physics world representation", -1, ParticleGetDataParticle},
    {"physics_particle_get_max_count", 0, "", NEED_WORLD, "physics_particle_max_count() The current room does not have a physics world representation", -1, ParticleGetMaxCount},
    {"physics_particle_get_radius", 0, "", NEED_WORLD, "physics_particle_radius() The current room does not have a physics world representation", -1, ParticleGetRadius},
    {"physics_particle_get_density", 0, "", NEED_WORLD, "physics_particle_density() The current room does not have a physics world representation", -1, ParticleGetDensity},
    {"physics_particle_get_damping", 0, "", NEED_WORLD, "physics_particle_damping() The current room does not have a physics world representation", -1, ParticleGetDamping},
    {"physics_particle_get_gravity_scale", 0, "", NEED_WORLD, "physics_particle_gravity_scale() The current room does not have a physics world representation", -1, ParticleGetGravityScale},
    {"physics_particle_set_max_count", 1, "i", NEED_WORLD, "physics_particle_set_max_count() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetMaxCount},
    {"physics_particle_set_radius", 1, "f", NEED_WORLD, "physics_particle_set_radius() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetRadius},
    {"physics_particle_set_density", 1, "f", NEED_WORLD, "physics_particle_set_density() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetDensity},
    {"physics_particle_set_damping", 1, "f", NEED_WORLD, "physics_particle_set_damping() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetDamping},
    {"physics_particle_set_gravity_scale", 1, "f", NEED_WORLD, "physics_particle_set_gravity_scale() The current room does not have a physics world representation", kPhysicsResultNone, ParticleSetGravityScale},
    {"physics_particle_group_begin", 12, "uuffffffuffi", NEED_WORLD, "physics_particle_group_begin() The current room does not have a physics world representation", kPhysicsResultNone, GroupBegin},
    {"physics_particle_group_circle", 1, "f", NEED_WORLD, "physics_particle_group_circle() The current room does not have a physics world representation", kPhysicsResultNone, GroupCircle},
    {"physics_particle_group_box", 2, "ff", NEED_WORLD, "physics_particle_group_box() The current room does not have a physics world representation", kPhysicsResultNone, GroupBox},
    {"physics_particle_group_polygon", 0, "", NEED_WORLD, "physics_particle_group_polygon() The current room does not have a physics world representation", kPhysicsResultNone, GroupPolygon},
    {"physics_particle_group_add_point", 2, "ff", NEED_WORLD, "physics_particle_group_add_point() The current room does not have a physics world representation", kPhysicsResultNone, GroupAddPoint},
    {"physics_particle_group_end", 0, "", NEED_WORLD, "physics_particle_group_end() The current room does not have a physics world representation", -1, GroupEnd},
    {"physics_particle_group_join", 2, "ii", NEED_WORLD, "physics_particle_group_join() The current room does not have a physics world representation", kPhysicsResultNone, GroupJoin},
    {"physics_particle_group_delete", 1, "i", NEED_WORLD, "physics_particle_group_delete() The current room does not have a physics world representation", kPhysicsResultNone, GroupDelete},
    {"physics_particle_group_count", 1, "i", NEED_WORLD, "physics_particle_group_count() The current room does not have a physics world representation", -1, GroupCount},
    {"physics_particle_group_get_data", 3, "iiu", NEED_WORLD, "physics_particle_group_get_data() The current room does not have a physics world representation", -1, GroupGetData},
    {"physics_particle_group_get_mass", 1, "i", NEED_WORLD, "physics_particle_group_get_mass() The current room does not have a physics world representation", -1, GroupGetMass},
    {"physics_particle_group_get_inertia", 1, "i", NEED_WORLD, "physics_particle_group_get_inertia() The current room does not have a physics world representation", -1, GroupGetInertia},
    {"physics_particle_group_get_centre_x", 1, "i", NEED_WORLD, "physics_particle_group_get_centre_x() The current room does not have a physics world representation", -1, GroupGetCentreX},
    {"physics_particle_group_get_centre_y", 1, "i", NEED_WORLD, "physics_particle_group_get_centre_y() The current room does not have a physics world representation", -1, GroupGetCentreY},
    {"physics_particle_group_get_vel_x", 1, "i", NEED_WORLD, "physics_particle_group_get_vel_x() The current room does not have a physics world representation", -1, GroupGetVelX},
    {"physics_particle_group_get_vel_y", 1, "i", NEED_WORLD, "physics_particle_group_get_vel_y() The current room does not have a physics world representation", -1, GroupGetVelY},
    {"physics_particle_group_get_ang_vel", 1, "i", NEED_WORLD, "physics_particle_group_get_ang_vel() The current room does not have a physics world representation", -1, GroupGetAngVel},
    {"physics_particle_group_get_x", 1, "i", NEED_WORLD, "physics_particle_group_get_x() The current room does not have a physics world representation", -1, GroupGetX},
    {"physics_particle_group_get_y", 1, "i", NEED_WORLD, "physics_particle_group_get_y() The current room does not have a physics world representation", -1, GroupGetY},
    {"physics_particle_group_get_angle", 1, "i", NEED_WORLD, "physics_particle_group_get_angle() The current room does not have a physics world representation", -1, GroupGetAngle},
    {"physics_particle_set_group_flags", 2, "iu", NEED_WORLD, "physics_particle_set_group_flags() The current room does not have a physics world representation", kPhysicsResultNone, SetGroupFlags},
    {"physics_particle_get_group_flags", 1, "i", NEED_WORLD, "physics_particle_get_group_flags() The current room does not have a physics world representation", -1, GetGroupFlags},
};
// Pins the table size, so a row added or dropped by accident stops the build. The entry functions
// and the registration loop take their size from the table itself, which leaves this number as the
// one to update in this source when a row is added on purpose.
static_assert(std::size(kRows) == 98);

// Common path of the built-ins. The order is fixed: arguments are converted, the start result is
// written, world and body are looked up, then the needs are checked as fixture, body, room, world.
// The first need that fails decides which error is raised, and the handler is not called. The
// result then keeps the start value, so a script calling physics_fixture_bind without a world is
// left with -1 in the result.
void Run(const PhysicsBuiltinRow& row, RValue* result, QXObjectBase* self, QXObjectBase* other, RValue* args) {
    PhysicsCall call{};
    call.result = result;
    call.self = self;
    call.other = other;
    // The kind is tested before the cast because self may be another sort of object, for which a
    // cast to CInstance would be invalid. Such a self, or a null one, becomes a null instance.
    call.instance =
        self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
    // An argument is stored under its own position in the array of its type, so the arrays have
    // gaps. For "iff" the values land in i[0], f[1] and f[2], not in f[0] and f[1]. A handler must
    // use the argument's position in the script call as the index.
    for (int32_t a = 0; a < row.argumentCount; ++a) {
        // Letters other than f, u and b fall to the default and are read as signed 32-bit
        // integers. The table uses "i" for these, but a mistyped letter would be taken as an
        // integer too, without any error.
        switch (row.kinds[a]) {
        case 'f': call.f[a] = Arg_GetFloat(args, a); break;
        case 'u': call.u[a] = Arg_GetUint32(args, a); break;
        case 'b': call.b[a] = Arg_GetBool(args, a); break;
        default: call.i[a] = Arg_GetInt32(args, a); break;
        }
    }
    // NaN in the row means that there is no start value and the result is left alone here. It has
    // to be tested with isnan because NaN never compares equal, not even to itself. The value is
    // written before the checks so that it is already in place when one of them returns early.
    if (!std::isnan(row.start)) RValue_ReplaceWithReal(result, row.start);
    // World and body are looked up for every row, whether or not the row asks for them. A handler
    // whose row does not list the need must cope with null: the joint creation rows list none, so
    // their handlers can be called with no world.
    call.world = Physics_CurrentWorld();
    call.body = Physics_ObjectOf(call.instance);
    // The id comes from the first argument, which the loop above has already converted. Handlers
    // of these rows can use call.fixture without testing it. physics_fixture_delete does not list
    // this need, so an unknown id raises no error here and is left to its handler.
    if (row.needs & NEED_FIXTURE) {
        call.fixture = CPhysicsFixture::Find(call.i[0]);
        if (call.fixture == nullptr) return Code_RaiseError("The physics fixture does not exist");
    }
    // Also the outcome when self is not an instance at all, since the instance passed to the
    // lookup was then null.
    if ((row.needs & NEED_BODY) && call.body == nullptr)
        return Code_RaiseError("The instance does not have an associated physics representation");
    // Tested ahead of the world, so a row that needs both, such as physics_world_gravity, reports
    // the missing room first. physics_world_create needs the room alone, as its purpose is to run
    // before a world exists.
    if ((row.needs & NEED_ROOM) && Room_Current == nullptr)
        return Code_RaiseError("No room is available to create a physics world for");
    if ((row.needs & NEED_WORLD) && call.world == nullptr) return Code_RaiseErrorText(row.worldText);
    row.body(call);
}

// The callback signature has no place for a row number, so the number is a template argument and
// there is one distinct function per row. The argument count given by the caller is ignored: Run
// reads as many arguments as the row states, so args must hold at least that many values.
template <size_t Row> void Entry(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    Run(kRows[Row], result, self, other, args);
}

// Expands the index list into an array in which element k is Entry<k>. Registration depends on
// this match between array position and table row.
template <size_t... Row> constexpr auto Entries(std::index_sequence<Row...>) {
    return std::array<BuiltinFunctionPtr, sizeof...(Row)>{Entry<Row>...};
}

} // namespace

// Replaces whatever the start value left in the result. A handler that returns without calling
// this leaves the start value as the function's answer.
void PhysicsCall::Result(double value) const {
    RValue_ReplaceWithReal(result, value);
}

// Dereferences the world without a test, so it may be used only where the world is known to exist,
// which Run ensures for rows with NEED_WORLD. Script distances are multiplied by this factor to
// get world units: with a scale of 0.1, 320 becomes 32.
float PhysicsCall::Scale() const {
    return world->scale;
}

// Lends out the table itself. The pointer stays valid for the life of the program, and count must
// not be null because it is written unconditionally.
const PhysicsBuiltinRow* PhysicsBuiltins_Rows(int32_t* count) {
    *count = static_cast<int32_t>(std::size(kRows));
    return kRows;
}

// Turns a script's instance argument into one instance, or null. -1 means self and -2 means other;
// 100000 and above is looked up as an instance id; 0 to 99999 is an object index and gives the
// first instance in that object's own list. So 5 picks an instance of object 5, while 100005 asks
// for that very instance. Other negative numbers, such as -3, give null, and callers have to
// handle that.
CInstance* Physics_FindInstance(int32_t argument, QXObjectBase* self, QXObjectBase* other) {
    // Self and other pass the same kind test as in Run, so an object that is not an instance ends
    // up as null instead of being wrongly cast.
    auto instanceOf = [](QXObjectBase* object) {
        return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)
                                                                                : nullptr;
    };
    if (argument == -1) return instanceOf(self);
    if (argument == -2) return instanceOf(other);
    if (argument >= 100000) return CInstance::Find(argument);
    // The sign test keeps the remaining negative values away from Object_Get. They become a null
    // object and are caught by the next line.
    const CObject* object = argument >= 0 ? Object_Get(argument) : nullptr;
    // An object without instances is treated like an unknown one. When there are several, the head
    // of the list is taken and the others are not considered.
    if (object == nullptr || object->ownInstances.head == nullptr) return nullptr;
    return object->ownInstances.head->value;
}

// Must run before scripts can use these names. The count registered with a function is the same
// field that Run loops over, so the two cannot drift apart.
void Physics_RegisterFunctions() {
    // Built at compile time from the table's size, so a new row gets its entry function without
    // further changes.
    static constexpr auto kEntries = Entries(std::make_index_sequence<std::size(kRows)>{});
    for (size_t row = 0; row < std::size(kRows); ++row)
        Function_Add(kRows[row].name, kEntries[row], kRows[row].argumentCount);
}
