// Particle systems on room layers: each system owns one particle-system element of the current room,
// and the layer draw draws it there. Systems are made and destroyed with their elements, moved between
// layers and depths, and persistent ones are carried across room changes. The rooms' layers are
// reached through a link the rooms install; without it, or in games of the older format, no system
// can be made (creates answer -1). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ParticleLayerLink {
    // A new element for system s in the current room, on the automatic layer of that depth (made when
    // missing): its id, or -1 when there is no current room.
    int32_t (*addAtDepth)(int32_t s, int32_t depth) = nullptr;
    // The layer of that id in the target room: -1 when it is missing; 0 when the target room is not the
    // current room; else 1, with a new element for s on it (its id in *element, -1 when it could not be
    // added) and the layer's depth in *depth.
    int32_t (*addToLayer)(int32_t s, int32_t layerId, int32_t* element, int32_t* depth) = nullptr;
    // The current room's layer of that name (ASCII case ignored), else a new one of that name at depth,
    // with a new element for s on it: its id or -1.
    int32_t (*addToNamedLayer)(int32_t s, const char* name, int32_t depth) = nullptr;
    // Takes the element out of the current room; an automatic layer left empty goes with it.
    void (*removeElement)(int32_t element) = nullptr;
    // The id of the current room's layer that holds the element (-1 when none), with its depth, whether
    // it is automatic and its name (null when it has none).
    int32_t (*elementLayer)(int32_t element, int32_t* depth, bool* automatic, const char** name) = nullptr;
};

void Particle_SetLayerLink(const ParticleLayerLink& link);
const ParticleLayerLink& Particle_LayerLink();
// Whether systems can be made: a newer-format game with the link installed.
bool Particle_LayersAvailable();

// With layerId -1 a new element at depth 0 of the current room; else the layer of that id in the target
// room (-1 when missing or the element cannot be added; a layer of another room than the current one
// puts the system at depth 0 of the current room). Then a new system for the element: its index. A
// refusal raised while the element is added leaves no system and goes on to the caller.
[[nodiscard]] int32_t ParticleSystem_CreateWithLayer(int32_t layerId, bool persistent);
// A new system held by an element that already exists (a room's particle element): its index.
int32_t ParticleSystem_CreateForElement(int32_t elementId, bool persistent);
// The element elementId left its layer (the layer destroyed, the room's layers cleared): system s, when
// it is held by that element, sits on no layer until the next room start places it, drawn by nothing
// meanwhile. Asks for nothing.
void ParticleSystem_ForgetElement(int32_t s, int32_t elementId);
// Frees particles and emitters and resets the settings; with moveToDepthZero a system whose element is
// not on a layer of depth 0 moves to an automatic layer at depth 0 first. Every move here makes the new
// element before the old one goes: a system whose new element cannot be made stays where it was (and a
// refusal raised meanwhile changes nothing).
void ParticleSystem_Clear(int32_t s, bool moveToDepthZero);
void ParticleSystem_Destroy(int32_t s);
void ParticleSystem_DestroyAll();
// Stores the depth; the element moves when pending instance changes are next applied.
void ParticleSystem_SetDepth(int32_t s, float depth);
// Moves the element to an automatic layer at trunc(depth).
void ParticleSystem_ApplyDepth(int32_t s);
// ParticleSystem_ApplyDepth for every queued system in queue order; the queue empties (a refusal raised
// on the way keeps that system and those after it queued).
void ParticleSystem_ApplyDepthQueue();
// The systems queued by ParticleSystem_SetDepth, in queue order.
const std::vector<int32_t>& ParticleSystem_DepthQueue();
// Onto the layer of that id when it is in the current room (taking its depth), else onto an automatic
// layer at trunc(depth).
void ParticleSystem_SetLayer(int32_t s, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t s);
// Room end: every element leaves the room; systems made not persistent are destroyed, the others
// remember the name of a named, non-automatic layer they were on. Called again in the same room end it
// takes the systems made since and keeps the names remembered before.
void ParticleSystem_RoomEnd();
// The room end in two halves, for a caller that must have every request answered before it changes
// anything (a saved game's load): the names the systems will remember, read from the current room and
// made aside (a refusal changes nothing); then the rest, which asks for no memory.
struct ParticleRoomEnd {
    std::vector<std::string> names; // per system slot
    std::vector<bool> named;
};
ParticleRoomEnd ParticleSystem_PrepareRoomEnd();
void ParticleSystem_FinishRoomEnd(ParticleRoomEnd&& kept);
// Room start: systems without an element go to the layer of their remembered name (made at their depth
// when missing), else to an automatic layer at their depth.
void ParticleSystem_RoomStart();

// Module start: every type freed, every system destroyed, the assets forgotten.
void Particle_Init();
// Shut-down: every system, type and asset freed (no layer work), then the built-in shape textures.
void Particle_FreeAll();
