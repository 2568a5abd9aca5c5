// The bodies of the joint built-ins.
#include "physics/builtins/physics_builtin_table.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// Bodies of the joint built-ins, called once the table's wrapper has read the arguments into the
// arrays of PhysicsCall. The create bodies resolve the instances of arguments 0 and 1 through
// Bodies, pass the remaining arguments on by position and return the factory's value as the
// result. The others work on an existing joint, named by the id in argument 0. A failed lookup
// raises a script error and ends the body before the physics code is called, so callers of Bodies
// and Joint must test what they get back.
constexpr char kNoJoint[] = "A joint does not exist";

// The two instances' physics objects, in a[0] and a[1]; false after the error when an instance is
// missing, has no body, or the room has no world.
bool Bodies(PhysicsCall& call, const char* missingBody, CPhysicsObject* bodies[2]) {
    // Both instances are looked up before either body is checked, so a missing second instance is
    // reported ahead of a first one without a body.
    for (int k = 0; k < 2; ++k) {
        CInstance* instance = Physics_FindInstance(call.i[k], call.self, call.other);
        if (instance == nullptr) {
            Code_RaiseError("Unable to find instance: %d", call.i[k]);
            return false;
        }
        bodies[k] = Physics_ObjectOf(instance);
    }
    if (bodies[0] == nullptr || bodies[1] == nullptr) {
        // The missing world is named first: an instance without a body in a room without a world
        // gets the no-world text, not the caller's missingBody.
        Code_RaiseErrorText(call.world != nullptr ? missingBody : kPhysicsNoWorld);
        return false;
    }
    // Reached when both bodies exist but the room has no world; the factories are handed
    // call.world, so it must not be null past this point.
    if (call.world == nullptr) {
        Code_RaiseErrorText(kPhysicsNoWorld);
        return false;
    }
    return true;
}

// Raises the error itself and still returns null, so a caller only has to stop.
PhysicsJoint* Joint(int32_t id) {
    PhysicsJoint* joint = PhysicsJoint::Find(id);
    if (joint == nullptr) Code_RaiseError("%s", kNoJoint);
    return joint;
}

} // namespace

namespace physics_builtins {

void JointDistanceCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_distance_create: An instance does not have an associated physics representation", b))
        return;
    // The index is the argument's position, and the array must agree with the kind letter in the
    // built-in's row: f[2] to f[5] are floats, b[6] a bool.
    call.Result(Physics_CreateDistanceJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5],
                                            call.b[6]));
}

void JointRopeCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_rope_distance_create: An instance does not have an associated physics representation", b))
        return;
    call.Result(Physics_CreateRopeJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5], call.f[6],
                                        call.b[7]));
}

void JointRevoluteCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_revolute_create: An instance does not have an associated physics representation", b))
        return;
    // Floats and bools are mixed here: bools at 6, 9 and 10, floats at 2 to 5, 7 and 8. A change
    // of order must be made in the row's kinds as well.
    call.Result(Physics_CreateRevoluteJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5],
                                            call.b[6], call.f[7], call.f[8], call.b[9], call.b[10]));
}

void JointPrismaticCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_prismatic_create: An instance does not have an associated physics representation",
                b))
        return;
    // Index 12 is the last slot of the argument arrays (kPhysicsMaxArguments is 13), so one more
    // argument would need a larger constant.
    call.Result(Physics_CreatePrismaticJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5],
                                             call.f[6], call.f[7], call.b[8], call.f[9], call.f[10], call.b[11],
                                             call.b[12]));
}

void JointPulleyCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_pulley_create: An instance does not have an associated physics representation", b))
        return;
    call.Result(Physics_CreatePulleyJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5],
                                          call.f[6], call.f[7], call.f[8], call.f[9], call.f[10], call.b[11]));
}

void JointWheelCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_wheel_create: An instance does not have an associated physics representation", b))
        return;
    call.Result(Physics_CreateWheelJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5],
                                         call.b[6], call.f[7], call.f[8], call.f[9], call.f[10], call.b[11]));
}

void JointGearCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_gear_create: An instance does not have an associated physics representation", b))
        return;
    // Arguments 2 and 3 are ids of existing joints. They are resolved one after the other, so two
    // bad ids raise one error, and the factory is not reached with a null joint.
    PhysicsJoint* first = Joint(call.i[2]);
    if (first == nullptr) return;
    PhysicsJoint* second = Joint(call.i[3]);
    if (second == nullptr) return;
    call.Result(Physics_CreateGearJoint(call.world, b[0], b[1], first, second, call.f[4]));
}

void JointWeldCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_weld_create: An instance does not have an associated physics representation", b))
        return;
    call.Result(Physics_CreateWeldJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5], call.f[6],
                                        call.b[7]));
}

void JointFrictionCreate(PhysicsCall& call) {
    CPhysicsObject* b[2];
    if (!Bodies(call, "physics_joint_friction_create: An instance does not have an associated physics representation",
                b))
        return;
    call.Result(Physics_CreateFrictionJoint(call.world, b[0], b[1], call.f[2], call.f[3], call.f[4], call.f[5],
                                            call.b[6]));
}

// A missing joint raises the error in Joint, and nothing is switched.
void JointEnableMotor(PhysicsCall& call) {
    if (PhysicsJoint* joint = Joint(call.i[0])) joint->EnableMotor(call.b[1]);
}

void JointGetValue(PhysicsCall& call) {
    // Uses Find and not Joint because the result has to be settled before the error is raised: a
    // result holding the number 5 stays 5, one of another kind becomes 0.
    PhysicsJoint* joint = PhysicsJoint::Find(call.i[0]);
    if (joint == nullptr) {
        // The result becomes a number, its value as it was (0 when it held none).
        const bool number = RValue_GetKind(call.result) == RVK_NUMBER;
        call.Result(number ? call.result->val : 0.0);
        Code_RaiseError("%s", kNoJoint);
        return;
    }
    // Argument 1 selects which of the joint's values is read; JointSetValue takes its selector
    // from the same position.
    call.Result(joint->GetValue(call.i[1]));
}

void JointSetValue(PhysicsCall& call) {
    if (PhysicsJoint* joint = Joint(call.i[0])) joint->SetValue(call.i[1], call.f[2]);
}

// The id goes straight to Delete without a lookup through Joint, so this body raises no error of
// its own for an unknown id.
void JointDelete(PhysicsCall& call) {
    PhysicsJoint::Delete(call.i[0]);
}

} // namespace physics_builtins
