// CPhysicsWorld: the physics world of a room, the engine's layer over a Box2D world. It keeps the
// room-pixel to metre scale (metres per pixel), the stepping rate, the iteration count, the pause
// flag, 32 collision categories shared out among objects, the contacts gathered during a step with
// the contact being reported, the particle system with its group table, and the debug renderer.
//
// While the current room has a world, the frame's motion phase calls Update instead of moving the
// instances, and the world's contacts raise the Collision events in place of the collision phase.
// A body's user data is its instance; an instance's physics object (physics_object.h) owns its body.
// Angles are radians in the library, the room's y axis pointing down; an instance's image_angle is the
// negated body angle in degrees. Main thread only.
#pragma once

#include "physics/particles/particle_system.h"
#include "physics/physics_contacts.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;
class CRoomInstances;
class CPhysicsObject;
class CPhysicsDebugRender;

// The value of pi used everywhere in physics.
constexpr float kPhysicsPi = 3.1415927f;
// The most library steps one frame takes: an update speed that asks for more per frame gets this
// many steps of its own length, and the world runs slower than the game.
constexpr int32_t kPhysicsMaxStepsPerFrame = 1000;
// The most velocity and position iterations a library step is given, whatever the world's setting.
constexpr int32_t kPhysicsMaxIterations = 1000;

struct PhysicsCategorySlot {
    int32_t object = -1; // -1: free
    uint32_t category = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld {
  public:
    // A world of the scale (metres per pixel) stepping updateSpeed times per second of game time, with
    // gravity (0, 10), 10 iterations, not paused, no categories taken.
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // Destroys the particles and groups; the physics object of every instance whose body is in this
    // world (its link cleared), the records of the joints left in it, and the library world.
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Gravity in metres per second squared; any gravity but (0, 0) wakes every dynamic body. Gravity that
    // is not finite is refused (Physics_CheckFinite) and the world keeps its own.
    void SetGravity(float x, float y);
    // One frame: path pushing of kinematic and static bodies (when pathsActive), then unless paused the
    // dead sweep and previous positions, the sub-steps (update speed / roomSpeed steps' worth of time,
    // in at most kPhysicsMaxStepsPerFrame steps, the particles stepped after each), the write-back to
    // the instances and the Collision events (each contact's second event only while its instance is
    // neither dead nor marked after the first). Nothing for a room speed of 0 or less.
    void Update(int32_t roomSpeed, bool pathsActive, CRoomInstances* room);

    // The collision category slot of the object (sharing its ancestors' while they have as many
    // collision partners), linked with its partners' slots; -1 when the object has no partners, or
    // when all 32 slots are taken (then *overflow is set and the caller raises the error). *taken
    // (when given) tells whether the slot was free until now.
    int32_t AssignCollisionCategory(int32_t objectIndex, bool* overflow, bool* taken = nullptr);
    // Gives every fixture of every body whose physics object has a category slot the slot's current
    // category and mask. With refilter, fixtures whose bits changed are filtered again by the library
    // (their contacts checked and their proxies looked at for new pairs); a newly taken slot needs
    // none: only the body being bound carries its category, and its proxy is new.
    void RefreshFilters(bool refilter);

    // The contact being reported: its point count for the instance (0 when the instance is not one of
    // its two), point i in pixels and the normal of the manifold holding point i; false when there is
    // no such point.
    int32_t GetContactPointCount(const CInstance* instance) const;
    bool GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetContactNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

    // Clears the fixture from the contact records still to be reported.
    void ClearContactReferences(const b2Fixture* fixture);
    // Draws the world through the debug renderer: engine flags 1 shapes, 2 joints, 4 centres of mass,
    // 8 bounding boxes, 64 broad-phase pairs; other bits draw nothing.
    void DrawDebug(uint32_t flags);

    // Group table: the lowest free slot, which a new group takes (the table grown to (length * 3 + 3) / 2
    // when none is free).
    int32_t FreeParticleGroupSlot();
    CParticleGroup* ParticleGroup(int32_t id) const;

    // Particles (particles/particle_world.cpp). Positions, sizes and velocities in pixels, angles in
    // degrees; colours 0xBBGGRR with alpha 0..1 (its byte the integer part of alpha × 255).
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                           int32_t category);
    void DeleteParticle(int32_t index);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularVelocity, uint32_t colour, float alpha, float strength, int32_t category);
    void SetParticleGroupCircle(float radius);
    // A size of exactly 0 becomes 1.
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    // Up to 8 vertices on a polygon shape (a box holds 4 already); nothing otherwise.
    void AddParticleGroupPoint(float x, float y);
    // The new group's id; -1 (after the library's check) for a polygon of fewer than 3 usable points.
    int32_t EndParticleGroup();
    // Joins group from into group to (both must name groups; a group into itself does nothing).
    void JoinParticleGroups(int32_t to, int32_t from);
    void DeleteParticleGroup(int32_t id);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlesInCircle(float x, float y, float radius);
    // The first min(count, 8) points (pixels, x and y alternately); fewer than 3 fail the library's check.
    void DeleteParticlesInPolygon(const float* points, int32_t count);
    // Particles pass a category c when c is 0 or their category is c.
    void SetParticleFlagsByCategory(int32_t category, uint32_t flags);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Writes the parts selected by what (1 flags, 2 position, 4 velocity, 8 colour, 16 category) of
    // the particles [first, end) at the buffer's position, which is then put back; nothing unless
    // 0 <= first < count and first <= end <= count.
    void WriteParticleData(class IBuffer* buffer, uint32_t what, int32_t first, int32_t end);
    // Each particle that passes the flag mask (flags 0 or sharing a bit) and the category becomes one
    // quad of the sprite's frame, in batches of at most 16384 vertices: in its own colour, or (the
    // extended form) scaled, turned (radians) and in the one colour and alpha given.
    void DrawParticles(uint32_t mask, int32_t category, int32_t sprite, int32_t frame);
    void DrawParticlesExt(uint32_t mask, int32_t category, int32_t sprite, int32_t frame, float xScale, float yScale,
                          float angle, uint32_t colour, float alpha);

    b2World* World() const { return m_world.get(); }
    float Scale() const { return scale; }

    PhysicsContactStack contacts;
    PhysicsContactRecord* currentContact = nullptr;
    ParticleGroupDef particleGroupDef;
    std::unique_ptr<b2Shape> particleGroupShape;
    std::vector<b2Vec2> particleGroupPoints; // a polygon shape's vertices: a box's four, then those added
    std::vector<CParticleGroup*> particleGroups;
    CParticleSystem particles;
    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;
    PhysicsCategorySlot categories[32];

  private:
    void FollowPaths(CRoomInstances* room);
    void SweepAndRemember();
    void WriteBack();
    void ReportContacts();
    const PhysicsContactRecord* ContactFor(const CInstance* instance) const;

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<CRunnerContactListener> m_listener;
    std::unique_ptr<PhysicsContactFilter> m_filter;
    std::unique_ptr<CPhysicsDebugRender> m_renderer;
};

// The current room's world; null without a current room or world.
CPhysicsWorld* Physics_CurrentWorld();
// A world for a room from its settings: the scale, the update speed (the general header's game speed
// in games of the newer format, else the room speed) and the gravity. Null, after a debug-console
// line, for a scale that is not a number above 0 (no length could be converted with it).
CPhysicsWorld* Physics_CreateRoomWorld(float scale, int32_t roomSpeed, float gravityX, float gravityY);
// The frame rate the motion phase passes to Update: the game clock's in games of the newer format,
// else the room speed.
int32_t Physics_FrameRate(int32_t roomSpeed);

// Called with each library step's time step before it is taken (tests record the sub-steps); null: none.
using PhysicsStepObserver = void (*)(float timeStep);
void Physics_SetStepObserver(PhysicsStepObserver observer);
