/*
 * Links the instance layer to the physics layer through callbacks, so that instance code can make
 * and release bodies without calling physics itself, and runs the world update for a room's motion
 * phase.
 */
#include "physics/physics_hooks.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/instance_physics.h"
#include "instance/instances/room_instances.h"
#include "physics/particles/particle_integrity.h"
#include "physics/physics_check.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

void CreateBody(CInstance* instance, CRoomInstances* room) {
    // With no room there is no world to pass on, so the instance gets no body.
    if (room != nullptr) Physics_CreateBody(instance, room->world);
}

} // namespace

void Physics_Install() {
    Instance_SetPhysicsHooks({CreateBody, Physics_DestroyObject});
    Physics_SetAssertHandler();
    Integrity_AddFamily("physics particles", PhysicsParticles_CheckIntegrity);
}

bool Physics_MotionPhase(CRoomInstances* room, bool pathsActive) {
    if (room == nullptr || room->world == nullptr) return false;
    room->world->Update(Physics_FrameRate(room->Speed()), pathsActive, room);
    return true;
}
