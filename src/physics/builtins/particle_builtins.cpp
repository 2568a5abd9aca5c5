// The bodies of the particle and particle-group built-ins.
#include "builtins/ds/ds_list.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "io/buffer/buffer_table.h"
#include "physics/builtins/physics_builtin_table.h"
#include "physics/physics_world.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/held_value.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite_table.h"

#include <deque>
#include <vector>

namespace {

// Bodies that create, delete, draw, export and tune the particles of the current room's world,
// singly, by region or in groups. They use call.world unchecked, so their table rows must ask for
// NEED_WORLD. The radius is multiplied by call.Scale() when set and divided by it when read, as
// are group positions and velocities when read; angles are turned between degrees and radians
// here. A group is opened by GroupBegin, given its shape by the calls after it and closed by
// GroupEnd, which yields its id. A bad buffer id raises an error in BufferOf, and the null it
// returns makes the caller write nothing.
IBuffer* BufferOf(int32_t id) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) Code_RaiseError("Illegal Buffer Index");
    return buffer;
}

// The group statistic, or 0 for a free or missing id.
template <typename F> void GroupValue(PhysicsCall& call, F read) {
    // The read function runs only for a group that was found, which is why the lambdas passed in
    // below use the pointer without a test.
    const CParticleGroup* group = call.world->ParticleGroup(call.i[0]);
    call.Result(group != nullptr ? read(group) : 0.0);
}

// Gives the whole set of statistics; each getter picks one field, so reading mass and inertia from
// a script asks for the set twice.
ParticleGroupStats Stats(const PhysicsCall& call, const CParticleGroup* group) {
    return call.world->particles.GroupStats(group);
}

} // namespace

namespace physics_builtins {

void ParticleCreate(PhysicsCall& call) {
    // Positions and the other floats go on as the script gave them; no scale is applied at this
    // level, unlike in ParticleSetRadius.
    call.Result(call.world->CreateParticle(call.u[0], call.f[1], call.f[2], call.f[3], call.f[4], call.u[5], call.f[6],
                                           call.i[7]));
}

void ParticleDelete(PhysicsCall& call) {
    call.world->DeleteParticle(call.i[0]);
}

void ParticleDeleteRegionCircle(PhysicsCall& call) {
    call.world->DeleteParticlesInCircle(call.f[0], call.f[1], call.f[2]);
}

void ParticleDeleteRegionBox(PhysicsCall& call) {
    call.world->DeleteParticlesInBox(call.f[0], call.f[1], call.f[2], call.f[3]);
}

void ParticleDeleteRegionPoly(PhysicsCall& call) {
    // An empty list deletes nothing; any other list of fewer than 3 points is refused by the polygon.
    // The points are copied under DsMutex, which extension threads hold while they change lists, and
    // converted after: a struct's valueOf runs script code, which may change or destroy the list.
    std::deque<HeldValue> items;
    {
        DsMutexLock lock;
        const CDS_List* list = DS_Live(DS_ListTable, call.i[0]);
        // A missing list ends the call just as an empty one does, with nothing deleted. Returning
        // here also releases the lock.
        if (list == nullptr || list->Size() == 0) return;
        // A deque leaves its earlier elements in place when it grows at the end, so the held
        // values are not moved while the list is copied.
        for (int32_t k = 0; k < list->Size(); ++k)
            RValue_Copy(&items.emplace_back().value, list->GetItem(k));
    }
    // The lock is already released here, so script code run by a conversion does not run under it.
    std::vector<float> points;
    for (const HeldValue& item : items)
        points.push_back(Double_ToFloat(RValue_ToReal(&item.value)));
    // The values are x, y pairs, and the division drops an odd one at the end: 7 values give 3
    // points and the seventh is ignored.
    call.world->DeleteParticlesInPolygon(points.data(), static_cast<int32_t>(points.size() / 2));
}

void ParticleSetFlags(PhysicsCall& call) {
    call.world->SetParticleFlags(call.i[0], call.u[1]);
}

void ParticleSetCategoryFlags(PhysicsCall& call) {
    call.world->SetParticleFlagsByCategory(call.i[0], call.u[1]);
}

void ParticleDraw(PhysicsCall& call) {
    // A missing sprite draws nothing and raises no error; ParticleDrawExt does the same.
    if (!Sprite_Exists(call.i[2])) return;
    call.world->DrawParticles(call.u[0], call.i[1], call.i[2], call.i[3]);
}

void ParticleDrawExt(PhysicsCall& call) {
    if (!Sprite_Exists(call.i[2])) return;
    // Argument 6 is an angle in degrees and is passed on in radians: 90 becomes about 1.571.
    call.world->DrawParticlesExt(call.u[0], call.i[1], call.i[2], call.i[3], call.f[4], call.f[5],
                                 call.f[6] * kPhysicsPi / 180.0f, call.u[7], call.f[8]);
}

void ParticleCount(PhysicsCall& call) {
    call.Result(call.world->particles.Count());
}

void ParticleGetData(PhysicsCall& call) {
    // The last two arguments are a range whose end is not included, so 0 to Count() covers all
    // particles.
    if (IBuffer* buffer = BufferOf(call.i[0]))
        call.world->WriteParticleData(buffer, call.u[1], 0, call.world->particles.Count());
}

void ParticleGetDataParticle(PhysicsCall& call) {
    // The buffer is looked up before the index is tested, so a bad buffer raises its error even
    // when the index is also out of range.
    IBuffer* buffer = BufferOf(call.i[1]);
    const int32_t index = call.i[0];
    // An index out of range writes nothing and raises no error. With 5 particles, index 4 writes
    // the range 4 to 5 and index 5 writes nothing.
    if (buffer != nullptr && index >= 0 && index < call.world->particles.Count())
        call.world->WriteParticleData(buffer, call.u[2], index, index + 1);
}

void ParticleGetMaxCount(PhysicsCall& call) {
    call.Result(call.world->particles.maxCount);
}

void ParticleGetRadius(PhysicsCall& call) {
    // Undoes the scaling of ParticleSetRadius: at a scale of 0.1 a radius set as 20 is stored as 2
    // and read back as 20.
    call.Result(call.world->particles.radius / call.Scale());
}

void ParticleGetDensity(PhysicsCall& call) {
    call.Result(call.world->particles.density);
}

void ParticleGetDamping(PhysicsCall& call) {
    call.Result(call.world->particles.damping);
}

void ParticleGetGravityScale(PhysicsCall& call) {
    call.Result(call.world->particles.gravityScale);
}

void ParticleSetMaxCount(PhysicsCall& call) {
    call.world->particles.maxCount = call.i[0];
}

void ParticleSetRadius(PhysicsCall& call) {
    call.world->particles.radius = call.f[0] * call.Scale();
}

void ParticleSetDensity(PhysicsCall& call) {
    call.world->particles.density = call.f[0];
}

void ParticleSetDamping(PhysicsCall& call) {
    call.world->particles.damping = call.f[0];
}

void ParticleSetGravityScale(PhysicsCall& call) {
    call.world->particles.gravityScale = call.f[0];
}

// Gives no result, since the group's id is known only when GroupEnd closes it.
void GroupBegin(PhysicsCall& call) {
    call.world->BeginParticleGroup(call.u[0], call.u[1], call.f[2], call.f[3], call.f[4], call.f[5], call.f[6],
                                   call.f[7], call.u[8], call.f[9], call.f[10], call.i[11]);
}

void GroupCircle(PhysicsCall& call) {
    call.world->SetParticleGroupCircle(call.f[0]);
}

void GroupBox(PhysicsCall& call) {
    call.world->SetParticleGroupBox(call.f[0], call.f[1]);
}

// Takes no points itself; they come one at a time through GroupAddPoint.
void GroupPolygon(PhysicsCall& call) {
    call.world->SetParticleGroupPolygon();
}

void GroupAddPoint(PhysicsCall& call) {
    call.world->AddParticleGroupPoint(call.f[0], call.f[1]);
}

void GroupEnd(PhysicsCall& call) {
    const int32_t id = call.world->EndParticleGroup();
    // A negative id means no group was made, and the row's starting result then stays. Id 0 is a
    // valid group.
    if (id >= 0) call.Result(id);
}

void GroupJoin(PhysicsCall& call) {
    call.world->JoinParticleGroups(call.i[0], call.i[1]);
}

void GroupDelete(PhysicsCall& call) {
    call.world->DeleteParticleGroup(call.i[0]);
}

void GroupCount(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return call.world->particles.GroupCount(group); });
}

void GroupGetData(PhysicsCall& call) {
    // The group is argument 0 and the buffer argument 1. A bad buffer raises an error, while a
    // missing group only writes nothing.
    IBuffer* buffer = BufferOf(call.i[1]);
    const CParticleGroup* group = call.world->ParticleGroup(call.i[0]);
    // The group's particles lie in one run of indices, and last is one past the final particle, as
    // the range in ParticleGetDataParticle shows.
    if (buffer != nullptr && group != nullptr) call.world->WriteParticleData(buffer, call.u[2], group->first, group->last);
}

void GroupGetMass(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return Stats(call, group).mass; });
}

void GroupGetInertia(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return Stats(call, group).inertia; });
}

void GroupGetCentreX(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return Stats(call, group).centre.x / call.Scale(); });
}

void GroupGetCentreY(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return Stats(call, group).centre.y / call.Scale(); });
}

void GroupGetVelX(PhysicsCall& call) {
    // Velocity contains a length, so it is divided by the scale just like a position: 3 at a scale
    // of 0.1 reads as 30.
    GroupValue(call, [&](const CParticleGroup* group) { return Stats(call, group).velocity.x / call.Scale(); });
}

void GroupGetVelY(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return Stats(call, group).velocity.y / call.Scale(); });
}

void GroupGetAngVel(PhysicsCall& call) {
    // Radians become degrees without a change of sign, so a stored half pi reads as 90.
    GroupValue(call,
               [&](const CParticleGroup* group) { return Stats(call, group).angularVelocity * 180.0f / kPhysicsPi; });
}

void GroupGetX(PhysicsCall& call) {
    // This is the position kept in the group itself, not the centre that Stats works out for
    // GroupGetCentreX.
    GroupValue(call, [&](const CParticleGroup* group) { return group->position.x / call.Scale(); });
}

void GroupGetY(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return group->position.y / call.Scale(); });
}

void GroupGetAngle(PhysicsCall& call) {
    GroupValue(call, [&](const CParticleGroup* group) { return group->angle * 180.0f / kPhysicsPi; });
}

void SetGroupFlags(PhysicsCall& call) {
    // Replaces the whole set of flags; to add one, a script must first read the old set with
    // GetGroupFlags. A missing group is ignored.
    if (CParticleGroup* group = call.world->ParticleGroup(call.i[0])) group->groupFlags = call.u[1];
}

void GetGroupFlags(PhysicsCall& call) {
    // A double holds any 32-bit integer exactly, so no flag bit is lost. A result of 0 can mean no
    // flags or no such group.
    GroupValue(call, [](const CParticleGroup* group) { return static_cast<double>(group->groupFlags); });
}

} // namespace physics_builtins
