// The bodies of the world, fixture-definition and instance-body built-ins.
#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "physics/builtins/physics_builtin_table.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Calls visit for every live instance of the target (self and other resolved from the call).
template <typename F> void ForEachTarget(const PhysicsCall& call, int32_t target, F visit) {
    TargetIterator iterator;
    iterator.Init(target, call.self, call.other, false);
    // The next entry is fetched only after visit has returned, so the iterator is still on the
    // current instance while visit runs.
    for (QXObjectBase* entry = iterator.Get(); entry != nullptr; iterator.Advance(), entry = iterator.Get()) {
        // The kind is tested before the cast, since a target may yield objects that are not
        // instances.
        if (entry->objectKind != OBJECT_KIND_INSTANCE) continue;
        auto* instance = static_cast<CInstance*>(entry);
        if (!instance->IsLive()) continue;
        // A visitor returns false to end the walk early; TestOverlap does so at its first hit.
        if (!visit(instance)) return;
    }
}

// The result is set once for each instance bound, and not at all when the target has no live
// instance.
void Bind(PhysicsCall& call, int32_t target, float x, float y) {
    ForEachTarget(call, target, [&](CInstance* instance) {
        call.Result(Physics_BindFixture(call.world, call.fixture, instance, x, y, false));
        return true;
    });
}

} // namespace

namespace physics_builtins {

// Needs a current room, which supplies the speed and receives the world. NaN and infinity are
// refused along with zero and negative scales.
void WorldCreate(PhysicsCall& call) {
    // Every conversion back to pixels divides by the scale, and shapes are sized by it.
    if (!std::isfinite(call.f[0]) || call.f[0] <= 0.0f)
        return Code_RaiseError("physics_world_create() The scale must be a number above 0");
    const int32_t speed = Physics_FrameRate(Room_Current->Speed());
    // A second call keeps the existing world and its contents, and changes just its scale and
    // update speed.
    if (call.world != nullptr) {
        call.world->scale = call.f[0];
        call.world->updateSpeed = speed;
        return;
    }
    Room_Current->world = new CPhysicsWorld(call.f[0], speed);
}

// Gravity is handed over as given, without the pixel scale that positions and shape sizes get.
void WorldGravity(PhysicsCall& call) {
    call.world->SetGravity(call.f[0], call.f[1]);
}

// Replaces the rate that WorldCreate took from the room's speed.
void WorldUpdateSpeed(PhysicsCall& call) {
    call.world->updateSpeed = call.i[0];
}

void WorldUpdateIterations(PhysicsCall& call) {
    call.world->iterations = call.i[0];
}

void WorldDrawDebug(PhysicsCall& call) {
    call.world->DrawDebug(call.u[0]);
}

void PauseEnable(PhysicsCall& call) {
    call.world->paused = call.b[0];
}

// The id is what scripts hold from here on; -1 tells them that no fixture was made.
void FixtureCreate(PhysicsCall& call) {
    const CPhysicsFixture* made = CPhysicsFixture::Create();
    call.Result(made != nullptr ? made->id : -1);
}

// This only switches the flag on; no argument is read.
void FixtureSetKinematic(PhysicsCall& call) {
    call.fixture->kinematic = true;
}

// Argument 0 names the fixture, as FixtureDelete shows, so the values of these setters start at
// index 1.
void FixtureSetAwake(PhysicsCall& call) {
    call.fixture->awake = call.b[1];
}

void FixtureSetDensity(PhysicsCall& call) {
    call.fixture->density = call.f[1];
}

void FixtureSetRestitution(PhysicsCall& call) {
    call.fixture->restitution = call.f[1];
}

// Negative friction becomes 0, and so does NaN, because std::max keeps its first argument when the
// comparison fails.
void FixtureSetFriction(PhysicsCall& call) {
    call.fixture->friction = std::max(0.0f, call.f[1]);
}

// The group is narrowed to 16 bits, so values outside -32768 to 32767 wrap: 70000 becomes 4464.
void FixtureSetCollisionGroup(PhysicsCall& call) {
    call.fixture->groupIndex = static_cast<int16_t>(call.i[1]);
}

void FixtureSetSensor(PhysicsCall& call) {
    call.fixture->sensor = call.b[1];
}

void FixtureSetLinearDamping(PhysicsCall& call) {
    call.fixture->linearDamping = call.f[1];
}

void FixtureSetAngularDamping(PhysicsCall& call) {
    call.fixture->angularDamping = call.f[1];
}

// Pixels become world units by multiplying with the scale: a radius of 32 at scale 0.1 is stored
// as 3.2.
void FixtureSetCircleShape(PhysicsCall& call) {
    call.fixture->SetCircleShape(call.f[1] * call.Scale());
}

void FixtureSetBoxShape(PhysicsCall& call) {
    call.fixture->SetBoxShape(call.f[1] * call.Scale(), call.f[2] * call.Scale());
}

void FixtureSetEdgeShape(PhysicsCall& call) {
    const float s = call.Scale();
    call.fixture->SetEdgeShape(call.f[1] * s, call.f[2] * s, call.f[3] * s, call.f[4] * s);
}

// Takes no points itself; they come one at a time through FixtureAddPoint.
void FixtureSetPolygonShape(PhysicsCall& call) {
    call.fixture->SetPolygonShape();
}

void FixtureSetChainShape(PhysicsCall& call) {
    call.fixture->SetChainShape(call.b[1]);
}

// Points are scaled before they are stored, and a refusal by the fixture is raised as a script
// error.
void FixtureAddPoint(PhysicsCall& call) {
    if (!call.fixture->AddPoint(call.f[1] * call.Scale(), call.f[2] * call.Scale()))
        Code_RaiseError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void FixtureBind(PhysicsCall& call) {
    Bind(call, call.i[1], 0, 0);
}

void FixtureBindExt(PhysicsCall& call) {
    Bind(call, call.i[1], call.f[2], call.f[3]);
}

// Deletes by id and does not go through call.fixture.
void FixtureDelete(PhysicsCall& call) {
    CPhysicsFixture::Delete(call.i[0]);
}

// The first pair of arguments is a position and is scaled; the second pair is the force and passes
// unscaled. The impulse and local variants follow the same split.
void ApplyForce(PhysicsCall& call) {
    call.body->ApplyForce(call.f[0] * call.Scale(), call.f[1] * call.Scale(), call.f[2], call.f[3]);
}

void ApplyImpulse(PhysicsCall& call) {
    call.body->ApplyImpulse(call.f[0] * call.Scale(), call.f[1] * call.Scale(), call.f[2], call.f[3]);
}

void ApplyAngularImpulse(PhysicsCall& call) {
    call.body->ApplyAngularImpulse(call.f[0]);
}

void ApplyLocalForce(PhysicsCall& call) {
    call.body->ApplyLocalForce(call.f[0] * call.Scale(), call.f[1] * call.Scale(), call.f[2], call.f[3]);
}

void ApplyLocalImpulse(PhysicsCall& call) {
    call.body->ApplyLocalImpulse(call.f[0] * call.Scale(), call.f[1] * call.Scale(), call.f[2], call.f[3]);
}

void ApplyTorque(PhysicsCall& call) {
    call.body->ApplyTorque(call.f[0]);
}

// Only the middle two arguments are lengths, so only they are scaled.
void MassProperties(PhysicsCall& call) {
    call.body->SetMassProperties(call.f[0], call.f[1] * call.Scale(), call.f[2] * call.Scale(), call.f[3]);
}

// The inverse scale takes world units back to pixels: scale 0.1 gives a factor of 10. Without a
// body nothing is drawn.
void DrawDebug(PhysicsCall& call) {
    if (call.body != nullptr) call.body->DebugDraw(1.0f / call.Scale());
}

void TestOverlap(PhysicsCall& call) {
    // Here -1 stands for the calling instance, so its own id is put in its place before the target
    // is resolved.
    const int32_t target = call.i[3] == -1 ? call.instance->id : call.i[3];
    const float s = call.Scale();
    ForEachTarget(call, target, [&](CInstance* other) {
        // The offset goes from pixels to world units and the angle from degrees to radians: 90
        // becomes about 1.571.
        if (!Physics_TestOverlap(call.instance, other, call.f[0] * s, call.f[1] * s, call.f[2] * kPhysicsPi / 180.0f))
            return true;
        // Set only on a hit; when nothing overlaps, the call's result is left as it was.
        call.Result(1);
        return false;
    });
}

void RemoveFixture(PhysicsCall& call) {
    ForEachTarget(call, call.i[0], [&](CInstance* instance) {
        // Instances without a physics object are passed over and set no result.
        if (CPhysicsObject* object = Physics_ObjectOf(instance)) call.Result(object->RemoveFixture(call.i[1]) ? 1 : 0);
        return true;
    });
}

void GetFriction(PhysicsCall& call) {
    call.Result(call.body->GetFixtureFriction(call.i[0]));
}

void GetDensity(PhysicsCall& call) {
    call.Result(call.body->GetFixtureDensity(call.i[0]));
}

void GetRestitution(PhysicsCall& call) {
    call.Result(call.body->GetFixtureRestitution(call.i[0]));
}

// Applies the same floor of 0 as FixtureSetFriction, here to a fixture already on the body, named
// by argument 0.
void SetFriction(PhysicsCall& call) {
    call.body->SetFixtureFriction(call.i[0], std::max(0.0f, call.f[1]));
}

void SetDensity(PhysicsCall& call) {
    call.body->SetFixtureDensity(call.i[0], call.f[1]);
}

void SetRestitution(PhysicsCall& call) {
    call.body->SetFixtureRestitution(call.i[0], call.f[1]);
}

} // namespace physics_builtins
