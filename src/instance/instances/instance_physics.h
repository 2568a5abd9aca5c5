// What the instance layer asks of the physics layer above it, which installs the hooks at start-up:
// a new instance of a room gets its body from its object's physics settings, and an instance that
// leaves its room (or changes object) loses its physics object, on the main thread, before it can be
// freed. Without hooks there is no physics and both do nothing.
#pragma once

class CInstance;
class CRoomInstances;

struct InstancePhysicsHooks {
    // The body of a new instance of the room (nothing unless the room has a world and the instance's
    // object uses physics).
    void (*createBody)(CInstance* instance, CRoomInstances* room);
    // Destroys the instance's physics object and clears its link.
    void (*release)(CInstance* instance);
};
void Instance_SetPhysicsHooks(const InstancePhysicsHooks& hooks);

void Instance_CreatePhysicsBody(CInstance* instance, CRoomInstances* room);
// Nothing for an instance without a physics object.
void Instance_ReleasePhysics(CInstance* instance);
