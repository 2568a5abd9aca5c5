/*
 * Keeps one copy of the installed callbacks and forwards to them, checking each for null
 * separately, so a set with just one filled in works.
 */
#include "instance/instances/instance_physics.h"

#include "instance/instances/instance.h"

namespace {

InstancePhysicsHooks g_Hooks{};

} // namespace

void Instance_SetPhysicsHooks(const InstancePhysicsHooks& hooks) {
    g_Hooks = hooks;
}

void Instance_CreatePhysicsBody(CInstance* instance, CRoomInstances* room) {
    if (g_Hooks.createBody != nullptr) g_Hooks.createBody(instance, room);
}

void Instance_ReleasePhysics(CInstance* instance) {
    if (instance->physicsObject != nullptr && g_Hooks.release != nullptr) g_Hooks.release(instance);
}
