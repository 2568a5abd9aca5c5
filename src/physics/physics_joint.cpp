/*
 * Builds, finds, changes and destroys Box2D joints for callers that know them by number. A builder
 * checks its arguments, wakes both bodies, fills a library definition in world units and hands it
 * to Create, which pairs the library joint with a record in one shared table. Reads and writes go
 * through that record, whose kind decides which library type the joint pointer is cast to. A
 * record leaves the table through Delete, which also destroys the library joint, or through
 * ForgetWorld, which frees the record alone.
 */
#include "physics/physics_joint.h"

#include "physics/physics_check.h"
#include "physics/physics_id_table.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/values/code_error.h"

#include <cfloat>
#include <memory>

namespace {

// The table is built at the first call, so it does not depend on the order in which static objects
// are set up. With 512 buckets, ids 1 and 513 share a bucket and are told apart by the full id.
PhysicsIdTable<PhysicsJoint>& Table() {
    static PhysicsIdTable<PhysicsJoint> table(512);
    return table;
}

// One counter serves the joints of every world, so an id names one joint whichever room it is in.
CIdCounter g_jointIds(1);

float Degrees(float radians) {
    return radians * 180.0f / kPhysicsPi;
}

float Radians(float degrees) {
    return degrees * kPhysicsPi / 180.0f;
}

// Changes to an existing joint come through here: a sleeping body is left out of the solver, so
// without this a new motor speed would show no effect until something else woke the pair.
void Wake(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Box2D does not wake bodies when a joint is made on them, so the builders call this once their
// first checks have passed. Both objects must already have a body.
void WakeBoth(CPhysicsObject* a, CPhysicsObject* b) {
    a->body->SetAwake(true);
    b->body->SetAwake(true);
}

// A joint holds two bodies: one body twice is the library's assertion.
bool TwoBodies(const CPhysicsObject* a, const CPhysicsObject* b) {
    return Physics_Check(a->body != b->body, L"def->bodyA != def->bodyB");
}

// Motor and spring values the library takes unchecked and would spread through both bodies.
bool MotorValues(float maxTorqueOrForce, const wchar_t* expression, float speed) {
    // The caller passes the text for the first value because it is a torque for some joints and a
    // force for others. A bad first value ends the test, so one call reports one failure.
    return Physics_CheckFinite(maxTorqueOrForce, expression) &&
           Physics_CheckFinite(speed, L"b2IsValid(speed)");
}

bool SpringValues(float frequency, float dampingRatio) {
    return Physics_CheckFinite(frequency, L"b2IsValid(frequency)") &&
           Physics_CheckFinite(dampingRatio, L"b2IsValid(dampingRatio)");
}

// The friction joint's maxima, as the library checks them when they are set on a joint.
bool FrictionForce(float force) {
    return Physics_Check(b2IsValid(force) && force >= 0.0f, L"b2IsValid(force) && force >= 0.0f");
}

bool FrictionTorque(float torque) {
    return Physics_Check(b2IsValid(torque) && torque >= 0.0f, L"b2IsValid(torque) && torque >= 0.0f");
}

// A distance joint with a spring stays between no limits; without one it is a rigid rod.
void ApplyDistanceSpring(b2DistanceJoint* joint, float frequency, float dampingRatio) {
    // These zeros are what a joint without a spring gets, and they also clear the values of a
    // spring that was there before.
    float stiffness = 0, damping = 0;
    if (frequency > 0.0f) {
        // The result depends on the masses of both bodies. For example, masses 2 and 2 act as 1;
        // frequency 1 and ratio 0.5 then give a stiffness of about 39.5 and a damping of about
        // 6.28.
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        joint->SetMinLength(0.0f);
        joint->SetMaxLength(b2_maxFloat);
    } else {
        joint->SetMinLength(joint->GetLength());
        joint->SetMaxLength(joint->GetLength());
    }
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

void ApplyWeldSpring(b2WeldJoint* joint, float frequency, float dampingRatio) {
    float stiffness = 0, damping = 0;
    // The angular form works from the bodies' rotational inertia, because a weld's spring softens
    // only its rotation. A frequency of 0 or less leaves both values at 0, which is the rigid
    // weld.
    if (frequency > 0.0f)
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

// Turns the null of a failed Create into the -1 that the builders return.
int32_t IdOf(const PhysicsJoint* record) {
    return record != nullptr ? record->id : -1;
}

} // namespace

PhysicsJoint* PhysicsJoint::Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind) {
    // The library cannot add joints while it is stepping. Testing this first means that a refused
    // call uses up no id and leaves the table as it was.
    if (!Physics_Check(!world->World()->IsLocked(), L"IsLocked() == false")) return nullptr;
    const int32_t id = g_jointIds.Take([](int32_t taken) { return Table().Find(taken) != nullptr; });
    // The record is in the table before the library joint is made: a library joint without its record
    // could be deleted by nothing.
    auto record = std::make_unique<PhysicsJoint>(PhysicsJoint{world, nullptr, id, kind});
    // When the entry cannot be made, the unique_ptr frees the record on return and no library
    // joint exists yet. The id has been taken by then and is simply passed over.
    if (!Table().Insert(id, record.get())) return nullptr;
    record->joint = world->World()->CreateJoint(&def);
    // From here no smart pointer owns the record, and the table only points at it. Delete or
    // ForgetWorld has to free it.
    return record.release();
}

CIdCounter& PhysicsJoint::Ids() {
    return g_jointIds;
}

PhysicsJoint* PhysicsJoint::Find(int32_t id) {
    return Table().Find(id);
}

// The table is keyed by id, so this looks at every record, and ForEach cannot stop early. The cost
// grows with the joints of all worlds, and DeleteOnBody pays it for each edge it visits.
PhysicsJoint* PhysicsJoint::FindByJoint(const b2Joint* joint) {
    PhysicsJoint* found = nullptr;
    Table().ForEach([&](int32_t, PhysicsJoint* record) {
        if (found == nullptr && record->joint == joint) found = record;
    });
    return found;
}

bool PhysicsJoint::Delete(int32_t id) {
    PhysicsJoint* record = Table().Find(id);
    if (record == nullptr) return false;
    // A refusal leaves the record, the table entry and the library joint as they were, so the same
    // id can be deleted after the step.
    if (!Physics_Check(!record->world->World()->IsLocked(), L"IsLocked() == false")) return false;
    // A gear joint keeps pointers to the joints it couples: it goes before either of them, deleted as
    // the walk meets it (a gear's deletion removes its own entry alone).
    if (record->kind == PHYSICS_JOINT_REVOLUTE || record->kind == PHYSICS_JOINT_PRISMATIC)
        Table().ForEach([&](int32_t gearId, PhysicsJoint* gear) {
            // Gears couple only revolute and prismatic joints, so the nested Delete does not start
            // a walk of its own and the recursion is one level deep. ForEach has already fetched
            // the next node when it calls this, so removing the gear's entry does not break the
            // walk.
            if (gear->kind != PHYSICS_JOINT_GEAR) return;
            auto* joint = static_cast<b2GearJoint*>(gear->joint);
            if (joint->GetJoint1() == record->joint || joint->GetJoint2() == record->joint) Delete(gearId);
        });
    // The joint's own entry goes only after the walk over the table has ended. The record is freed
    // last because the line between still reads its world and joint.
    Table().Remove(id);
    record->world->World()->DestroyJoint(record->joint);
    delete record;
    return true;
}

void PhysicsJoint::DeleteOnBody(b2Body* body) {
    // A deletion takes edges out of the body's list (a gear's with the joint's), so the walk starts
    // again after each; an edge whose joint stays is passed over.
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr;) {
        PhysicsJoint* record = FindByJoint(edge->joint);
        // The edge is stored inside the joint, so after a successful deletion even its next
        // pointer is gone and the walk must take the list head again. When Delete refuses, as in a
        // locked world, moving on to the next edge keeps the loop from running forever.
        edge = record != nullptr && Delete(record->id) ? body->GetJointList() : edge->next;
    }
}

void PhysicsJoint::ForgetWorld(const CPhysicsWorld* world) {
    Table().ForEach([&](int32_t id, PhysicsJoint* record) {
        if (record->world != world) return;
        // The id is passed by value and the next node is already known, so both the entry and the
        // record can go during the walk.
        Table().Remove(id);
        delete record;
    });
}

// The bodies are woken before the flag is set, so a call that repeats the present state still
// wakes a sleeping pair. Kinds without a motor are ignored and their bodies are not woken.
void PhysicsJoint::EnableMotor(bool on) {
    switch (kind) {
    case PHYSICS_JOINT_REVOLUTE:
        Wake(joint);
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
        break;
    case PHYSICS_JOINT_PRISMATIC:
        Wake(joint);
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
        break;
    case PHYSICS_JOINT_WHEEL:
        Wake(joint);
        static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
        break;
    default:
        break;
    }
}

float PhysicsJoint::GetValue(int32_t what) const {
    // The scale is world units per pixel, so its inverse turns lengths back into pixels: with a
    // scale of 0.1, an anchor at 3.2 reads as 32. The scale must not be 0.
    const float pixels = 1.0f / world->scale;
    const float inverseStep = world->updateSpeed != 0 ? 1.0f / static_cast<float>(world->updateSpeed) : 0.0f;
    // At most one family of these pointers is non-null, since the casts are unchecked and only the
    // kind makes them valid. A value that does not apply finds a null pointer below and reads as
    // 0.
    const auto* revolute = kind == PHYSICS_JOINT_REVOLUTE ? static_cast<const b2RevoluteJoint*>(joint) : nullptr;
    const auto* prismatic = kind == PHYSICS_JOINT_PRISMATIC ? static_cast<const b2PrismaticJoint*>(joint) : nullptr;
    const auto* wheel = kind == PHYSICS_JOINT_WHEEL ? static_cast<const b2WheelJoint*>(joint) : nullptr;
    const auto* distance =
        kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_ROPE ? static_cast<const b2DistanceJoint*>(joint)
                                                                     : nullptr;
    const auto* pulley = kind == PHYSICS_JOINT_PULLEY ? static_cast<const b2PulleyJoint*>(joint) : nullptr;
    const auto* weld = kind == PHYSICS_JOINT_WELD ? static_cast<const b2WeldJoint*>(joint) : nullptr;
    const auto* friction = kind == PHYSICS_JOINT_FRICTION ? static_cast<const b2FrictionJoint*>(joint) : nullptr;
    // A rope is a distance joint to the library too, so this flag keeps its length out of case 15;
    // its maximum is read through case 22.
    const bool rod = kind == PHYSICS_JOINT_DISTANCE;
    switch (what) {
    case 0: return joint->GetAnchorA().x * pixels;
    case 1: return joint->GetAnchorA().y * pixels;
    case 2: return joint->GetAnchorB().x * pixels;
    case 3: return joint->GetAnchorB().y * pixels;
    case 4: return joint->GetReactionForce(inverseStep).x;
    case 5: return joint->GetReactionForce(inverseStep).y;
    case 6: return joint->GetReactionTorque(inverseStep);
    case 7:
        return revolute ? revolute->GetMotorSpeed() : prismatic ? prismatic->GetMotorSpeed()
                                                  : wheel       ? wheel->GetMotorSpeed()
                                                                : 0.0f;
    case 8: return revolute ? revolute->GetJointAngle() : weld ? weld->GetReferenceAngle() : 0.0f;
    case 9: return revolute ? revolute->GetMotorTorque(inverseStep) : wheel ? wheel->GetMotorTorque(inverseStep) : 0.0f;
    case 10: return revolute ? revolute->GetMaxMotorTorque() : wheel ? wheel->GetMaxMotorTorque() : 0.0f;
    case 11:
        return prismatic ? prismatic->GetJointTranslation() * pixels
               : wheel   ? wheel->GetJointTranslation() * pixels
                         : 0.0f;
    case 12: return prismatic ? prismatic->GetJointSpeed() : wheel ? wheel->GetJointLinearSpeed() : 0.0f;
    case 13: return prismatic ? prismatic->GetMotorForce(inverseStep) : 0.0f;
    case 14: return prismatic ? prismatic->GetMaxMotorForce() : 0.0f;
    case 15: return rod ? distance->GetLength() * pixels : pulley ? pulley->GetLengthA() * pixels : 0.0f;
    case 16: return pulley ? pulley->GetLengthB() * pixels : 0.0f;
    // Read from the record, because the library keeps only the stiffness and damping worked out
    // from these two.
    case 17: return rod || weld ? dampingRatio : 0.0f;
    case 18: return rod || weld ? frequency : 0.0f;
    case 19: return revolute ? Degrees(revolute->GetLowerLimit()) : 0.0f;
    case 20: return revolute ? Degrees(revolute->GetUpperLimit()) : 0.0f;
    case 21: return revolute && revolute->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return kind == PHYSICS_JOINT_ROPE ? distance->GetMaxLength() * pixels : 0.0f;
    case 23: return friction ? friction->GetMaxTorque() : 0.0f;
    case 24: return friction ? friction->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
}

// A number that does not fit the joint's kind is ignored without an error. The kind is tested
// before the value, so a bad value raises a check error only where it would have been used.
void PhysicsJoint::SetValue(int32_t what, float value) {
    auto* revolute = kind == PHYSICS_JOINT_REVOLUTE ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = kind == PHYSICS_JOINT_PRISMATIC ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = kind == PHYSICS_JOINT_WHEEL ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* rod = kind == PHYSICS_JOINT_DISTANCE ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* rope = kind == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* weld = kind == PHYSICS_JOINT_WELD ? static_cast<b2WeldJoint*>(joint) : nullptr;
    auto* friction = kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    switch (what) {
    case 7:
        if ((!revolute && !prismatic && !wheel) || !Physics_CheckFinite(value, L"b2IsValid(speed)")) return;
        Wake(joint);
        if (revolute) revolute->SetMotorSpeed(value);
        if (prismatic) prismatic->SetMotorSpeed(value);
        if (wheel) wheel->SetMotorSpeed(value);
        return;
    case 10:
        if ((!revolute && !wheel) || !Physics_CheckFinite(value, L"b2IsValid(torque)")) return;
        if (revolute) revolute->SetMaxMotorTorque(value);
        if (wheel) wheel->SetMaxMotorTorque(value);
        return;
    case 14:
        if (prismatic && Physics_CheckFinite(value, L"b2IsValid(force)")) prismatic->SetMaxMotorForce(value);
        return;
    case 15:
        if (!rod) return;
        rod->SetLength(value);
        // This must follow SetLength, because the length limits of a rod without a spring are read
        // back from the joint.
        ApplyDistanceSpring(rod, frequency, dampingRatio);
        return;
    case 17:
    case 18:
        if (!rod && !weld) return;
        if (!Physics_CheckFinite(value, what == 17 ? L"b2IsValid(dampingRatio)" : L"b2IsValid(frequency)"))
            return;
        (what == 17 ? dampingRatio : frequency) = value;
        // Both library values are worked out again whichever of the two was written, since damping
        // depends on the frequency as well. A damping ratio written while the frequency is 0 is
        // kept in the record and takes effect once the frequency rises above 0.
        if (rod) ApplyDistanceSpring(rod, frequency, dampingRatio);
        if (weld) ApplyWeldSpring(weld, frequency, dampingRatio);
        return;
    case 19:
    case 20: {
        if (!revolute) return;
        // One limit is replaced and the other kept, so the order of two writes matters. To move
        // -45..45 degrees to 60..90, write the upper limit first: writing 60 as the lower one
        // compares 1.047 with 0.785, fails the check and changes nothing.
        const float lower = what == 19 ? Radians(value) : revolute->GetLowerLimit();
        const float upper = what == 20 ? Radians(value) : revolute->GetUpperLimit();
        if (Physics_Check(lower <= upper, L"lower <= upper")) revolute->SetLimits(lower, upper);
        return;
    }
    case 21:
        if (revolute) revolute->EnableLimit(value > 0.5f);
        return;
    case 22:
        if (!rope) return;
        rope->SetLength(value);
        rope->SetMaxLength(value);
        return;
    case 23:
        if (friction && FrictionTorque(value)) friction->SetMaxTorque(value);
        return;
    case 24:
        if (friction && FrictionForce(value)) friction->SetMaxForce(value);
        return;
    default:
        return;
    }
}

int32_t Physics_CreateDistanceJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                    float x2, float y2, bool collide) {
    if (!TwoBodies(a, b)) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2DistanceJointDef def;
    // Initialize takes the anchors' present distance as the length and as both limits, so the
    // joint starts rigid. With a scale of 0.1, anchors at (100, 100) and (160, 180) are 100 pixels
    // apart and give a length of 10. A spring comes only from a later write of the frequency.
    def.Initialize(a->body, b->body, b2Vec2(x1 * s, y1 * s), b2Vec2(x2 * s, y2 * s));
    def.collideConnected = collide;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_DISTANCE));
}

int32_t Physics_CreateRopeJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                float x2, float y2, float maxLength, bool collide) {
    if (!TwoBodies(a, b)) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2DistanceJointDef def;
    // Filled in by hand, because Initialize would fix the length at the anchors' present distance.
    // The anchors arrive as world positions and are stored relative to each body, so they follow
    // it.
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x1 * s, y1 * s));
    def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x2 * s, y2 * s));
    def.length = maxLength * s;
    def.minLength = 0.0f;
    // With a scale of 0.1, a maximum of 200 pixels becomes 20, and the joint pulls only when the
    // anchors would move further apart than that.
    def.maxLength = maxLength * s;
    def.collideConnected = collide;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_ROPE));
}

int32_t Physics_CreateRevoluteJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                    float lower, float upper, bool limit, float maxTorque, float speed, bool motor,
                                    bool collide) {
    if (!TwoBodies(a, b) || !MotorValues(maxTorque, L"b2IsValid(torque)", speed)) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2RevoluteJointDef def;
    // Initialize also records the present angle between the bodies as the zero of the joint, so
    // the limits count from the pose at creation.
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
    def.lowerAngle = Radians(lower);
    def.upperAngle = Radians(upper);
    // The limits must be in order even when limit is false, since they stay on the joint and can
    // be enabled later. NaN fails the comparison too.
    if (!Physics_Check(def.lowerAngle <= def.upperAngle, L"lower <= upper")) return -1;
    def.enableLimit = limit;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_REVOLUTE));
}

int32_t Physics_CreatePrismaticJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                     float axisX, float axisY, float lower, float upper, bool limit, float maxForce,
                                     float speed, bool motor, bool collide) {
    if (!TwoBodies(a, b) || !MotorValues(maxForce, L"b2IsValid(force)", speed)) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2PrismaticJointDef def;
    // The axis is only a direction and so is not scaled, while the limits below are distances and
    // are: -50 and 100 pixels become -5 and 10 with a scale of 0.1.
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    def.lowerTranslation = lower * s;
    def.upperTranslation = upper * s;
    if (!Physics_Check(def.lowerTranslation <= def.upperTranslation, L"lower <= upper")) return -1;
    def.enableLimit = limit;
    def.maxMotorForce = maxForce;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_PRISMATIC));
}

int32_t Physics_CreatePulleyJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1,
                                  float gx2, float gy2, float lx1, float ly1, float lx2, float ly2, float ratio,
                                  bool collide) {
    // Box2D asserts the same bound on the ratio inside Initialize, so it has to be tested before
    // the definition is filled. NaN fails it as well.
    if (!TwoBodies(a, b) || !Physics_Check(ratio > b2_epsilon, L"ratio > b2_epsilon")) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2PulleyJointDef def;
    // The lengths from ground points to anchors are measured here, and the joint keeps length A
    // plus ratio times length B constant. Lengths 4 and 3 with ratio 2 make 10, so when side A
    // shortens to 2, side B grows to 4.
    def.Initialize(a->body, b->body, b2Vec2(gx1 * s, gy1 * s), b2Vec2(gx2 * s, gy2 * s),
                   a->body->GetWorldPoint(b2Vec2(lx1, ly1)), b->body->GetWorldPoint(b2Vec2(lx2, ly2)), ratio);
    def.collideConnected = collide;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_PULLEY));
}

int32_t Physics_CreateWheelJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                 float axisX, float axisY, bool motor, float maxTorque, float speed, float frequency,
                                 float dampingRatio, bool collide) {
    if (!TwoBodies(a, b) || !MotorValues(maxTorque, L"b2IsValid(torque)", speed) ||
        !SpringValues(frequency, dampingRatio))
        return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2WheelJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.stiffness = def.damping = 0.0f;
    // Without a frequency above 0 the stiffness stays 0, and no spring holds the wheel at its
    // place along the axis.
    if (frequency > 0.0f) b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
    def.collideConnected = collide;
    PhysicsJoint* record = PhysicsJoint::Create(world, def, PHYSICS_JOINT_WHEEL);
    // Create fills the record without spring values, so they are added here, once it is known that
    // there is a record.
    if (record != nullptr) {
        record->frequency = frequency;
        record->dampingRatio = dampingRatio;
    }
    return IdOf(record);
}

int32_t Physics_CreateWeldJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                float referenceAngle, float frequency, float dampingRatio, bool collide) {
    if (!TwoBodies(a, b) || !SpringValues(frequency, dampingRatio)) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2WeldJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
    // Initialize has just set this to the bodies' present angle difference, so the caller's angle
    // must be written after it.
    def.referenceAngle = -Radians(referenceAngle);
    def.stiffness = def.damping = 0.0f;
    if (frequency > 0.0f) b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
    def.collideConnected = collide;
    PhysicsJoint* record = PhysicsJoint::Create(world, def, PHYSICS_JOINT_WELD);
    if (record != nullptr) {
        record->frequency = frequency;
        record->dampingRatio = dampingRatio;
    }
    return IdOf(record);
}

int32_t Physics_CreateFrictionJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                    float maxForce, float maxTorque, bool collide) {
    // The maxima meet the same tests here as in SetValue: 0 is accepted, while negative, infinite
    // and NaN values give -1 before the bodies are woken.
    if (!TwoBodies(a, b) || !FrictionForce(maxForce) || !FrictionTorque(maxTorque)) return -1;
    WakeBoth(a, b);
    const float s = world->scale;
    b2FrictionJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_FRICTION));
}

int32_t Physics_CreateGearJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* joint1,
                                PhysicsJoint* joint2, float ratio) {
    // Both pointers are followed without a null test, so the caller must pass records it has
    // found. Delete looks for gears only around these two kinds, so allowing another kind here
    // means extending it there.
    auto coupled = [](const PhysicsJoint* joint) {
        return joint->kind == PHYSICS_JOINT_REVOLUTE || joint->kind == PHYSICS_JOINT_PRISMATIC;
    };
    if (!coupled(joint1) || !coupled(joint2)) return -1;
    // A joint of another room's world is not one this world can couple.
    if (joint1->world != world || joint2->world != world) {
        Code_RaiseError("A joint does not exist");
        return -1;
    }
    // The library drives the second body of each coupled joint.
    if (!TwoBodies(a, b) ||
        !Physics_Check(joint1->joint->GetBodyB()->GetType() == b2_dynamicBody, L"m_bodyA->m_type == b2_dynamicBody") ||
        !Physics_Check(joint2->joint->GetBodyB()->GetType() == b2_dynamicBody, L"m_bodyB->m_type == b2_dynamicBody"))
        return -1;
    WakeBoth(a, b);
    b2GearJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    // The gear keeps coordinate 1 plus ratio times coordinate 2 constant: with ratio 2, a turn of
    // 1 radian in the second joint goes with -2 in the first.
    def.ratio = ratio;
    def.collideConnected = false;
    return IdOf(PhysicsJoint::Create(world, def, PHYSICS_JOINT_GEAR));
}
