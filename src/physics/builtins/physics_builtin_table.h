// The physics built-ins as one table in registration order. A row gives the name, the argument count,
// the kind of each argument (f float, i 32-bit integer, u unsigned 32-bit, b bool), what the call
// needs before its body runs, the result it starts from and its body. One wrapper serves every row: it
// reads the arguments by their kinds (the registry's type errors first), sets the starting result,
// then checks the needs in the order fixture, body, room, world, raising the row's text for the first
// that fails, and calls the body with what it found. Main thread only.
#pragma once

#include <cmath>
#include <cstdint>

struct RValue;
class QXObjectBase;
class CInstance;
class CPhysicsWorld;
class CPhysicsObject;
class CPhysicsFixture;

enum PhysicsNeed : uint8_t {
    NEED_NONE = 0,
    NEED_FIXTURE = 1, // argument 0 names a fixture definition: "The physics fixture does not exist"
    NEED_BODY = 2,    // self has a physics object: "The instance does not have an associated physics representation"
    NEED_ROOM = 4,    // a current room: "No room is available to create a physics world for"
    NEED_WORLD = 8,   // the current room has a world: the row's text
};

constexpr int32_t kPhysicsMaxArguments = 13;
constexpr double kPhysicsResultNone = NAN; // the caller's result is left as it is

struct PhysicsCall {
    RValue* result;
    QXObjectBase* self;
    QXObjectBase* other;
    CInstance* instance; // self when it is an instance
    CPhysicsWorld* world;
    CPhysicsObject* body;
    CPhysicsFixture* fixture;
    float f[kPhysicsMaxArguments];
    int32_t i[kPhysicsMaxArguments];
    uint32_t u[kPhysicsMaxArguments];
    bool b[kPhysicsMaxArguments];

    void Result(double value) const;
    float Scale() const;
};

struct PhysicsBuiltinRow {
    const char* name;
    int32_t argumentCount;
    const char* kinds; // one letter per argument
    uint8_t needs;
    const char* worldText; // the no-world message of the row
    double start;          // the starting result, or kPhysicsResultNone
    void (*body)(PhysicsCall& call);
};

// The rows in registration order.
const PhysicsBuiltinRow* PhysicsBuiltins_Rows(int32_t* count);

// The no-world text that most rows share.
extern const char kPhysicsNoWorld[];

// The instance an argument of a joint built-in names: -1 self, -2 other, below 100000 the first instance
// of that object, else the instance with that id; null when there is none.
CInstance* Physics_FindInstance(int32_t argument, QXObjectBase* self, QXObjectBase* other);

// The bodies, by family.
namespace physics_builtins {
#define PHYSICS_BODY(name) void name(PhysicsCall& call)
// World.
PHYSICS_BODY(WorldCreate);
PHYSICS_BODY(WorldGravity);
PHYSICS_BODY(WorldUpdateSpeed);
PHYSICS_BODY(WorldUpdateIterations);
PHYSICS_BODY(WorldDrawDebug);
PHYSICS_BODY(PauseEnable);
// Fixture definitions.
PHYSICS_BODY(FixtureCreate);
PHYSICS_BODY(FixtureSetKinematic);
PHYSICS_BODY(FixtureSetAwake);
PHYSICS_BODY(FixtureSetDensity);
PHYSICS_BODY(FixtureSetRestitution);
PHYSICS_BODY(FixtureSetFriction);
PHYSICS_BODY(FixtureSetCollisionGroup);
PHYSICS_BODY(FixtureSetSensor);
PHYSICS_BODY(FixtureSetLinearDamping);
PHYSICS_BODY(FixtureSetAngularDamping);
PHYSICS_BODY(FixtureSetCircleShape);
PHYSICS_BODY(FixtureSetBoxShape);
PHYSICS_BODY(FixtureSetEdgeShape);
PHYSICS_BODY(FixtureSetPolygonShape);
PHYSICS_BODY(FixtureSetChainShape);
PHYSICS_BODY(FixtureAddPoint);
PHYSICS_BODY(FixtureBind);
PHYSICS_BODY(FixtureBindExt);
PHYSICS_BODY(FixtureDelete);
// Instance bodies.
PHYSICS_BODY(ApplyForce);
PHYSICS_BODY(ApplyImpulse);
PHYSICS_BODY(ApplyAngularImpulse);
PHYSICS_BODY(ApplyLocalForce);
PHYSICS_BODY(ApplyLocalImpulse);
PHYSICS_BODY(ApplyTorque);
PHYSICS_BODY(MassProperties);
PHYSICS_BODY(DrawDebug);
PHYSICS_BODY(TestOverlap);
PHYSICS_BODY(RemoveFixture);
PHYSICS_BODY(GetFriction);
PHYSICS_BODY(GetDensity);
PHYSICS_BODY(GetRestitution);
PHYSICS_BODY(SetFriction);
PHYSICS_BODY(SetDensity);
PHYSICS_BODY(SetRestitution);
// Joints.
PHYSICS_BODY(JointDistanceCreate);
PHYSICS_BODY(JointRopeCreate);
PHYSICS_BODY(JointRevoluteCreate);
PHYSICS_BODY(JointPrismaticCreate);
PHYSICS_BODY(JointPulleyCreate);
PHYSICS_BODY(JointWheelCreate);
PHYSICS_BODY(JointGearCreate);
PHYSICS_BODY(JointWeldCreate);
PHYSICS_BODY(JointFrictionCreate);
PHYSICS_BODY(JointEnableMotor);
PHYSICS_BODY(JointGetValue);
PHYSICS_BODY(JointSetValue);
PHYSICS_BODY(JointDelete);
// Particles.
PHYSICS_BODY(ParticleCreate);
PHYSICS_BODY(ParticleDelete);
PHYSICS_BODY(ParticleDeleteRegionCircle);
PHYSICS_BODY(ParticleDeleteRegionBox);
PHYSICS_BODY(ParticleDeleteRegionPoly);
PHYSICS_BODY(ParticleSetFlags);
PHYSICS_BODY(ParticleSetCategoryFlags);
PHYSICS_BODY(ParticleDraw);
PHYSICS_BODY(ParticleDrawExt);
PHYSICS_BODY(ParticleCount);
PHYSICS_BODY(ParticleGetData);
PHYSICS_BODY(ParticleGetDataParticle);
PHYSICS_BODY(ParticleGetMaxCount);
PHYSICS_BODY(ParticleGetRadius);
PHYSICS_BODY(ParticleGetDensity);
PHYSICS_BODY(ParticleGetDamping);
PHYSICS_BODY(ParticleGetGravityScale);
PHYSICS_BODY(ParticleSetMaxCount);
PHYSICS_BODY(ParticleSetRadius);
PHYSICS_BODY(ParticleSetDensity);
PHYSICS_BODY(ParticleSetDamping);
PHYSICS_BODY(ParticleSetGravityScale);
// Particle groups.
PHYSICS_BODY(GroupBegin);
PHYSICS_BODY(GroupCircle);
PHYSICS_BODY(GroupBox);
PHYSICS_BODY(GroupPolygon);
PHYSICS_BODY(GroupAddPoint);
PHYSICS_BODY(GroupEnd);
PHYSICS_BODY(GroupJoin);
PHYSICS_BODY(GroupDelete);
PHYSICS_BODY(GroupCount);
PHYSICS_BODY(GroupGetData);
PHYSICS_BODY(GroupGetMass);
PHYSICS_BODY(GroupGetInertia);
PHYSICS_BODY(GroupGetCentreX);
PHYSICS_BODY(GroupGetCentreY);
PHYSICS_BODY(GroupGetVelX);
PHYSICS_BODY(GroupGetVelY);
PHYSICS_BODY(GroupGetAngVel);
PHYSICS_BODY(GroupGetX);
PHYSICS_BODY(GroupGetY);
PHYSICS_BODY(GroupGetAngle);
PHYSICS_BODY(SetGroupFlags);
PHYSICS_BODY(GetGroupFlags);
#undef PHYSICS_BODY
} // namespace physics_builtins
