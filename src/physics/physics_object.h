// CPhysicsObject: an instance's part in its room's physics world, owned through the instance's
// physics-object link: one library body (whose user data is the instance) and the fixtures bound to
// it, by fixture id (0, 1, ... within the object). A fixture id names one library fixture, or several
// for a chain (each link a two-sided edge). Main thread only.
#pragma once

#include "base/containers/bucket_hash.h"
#include "base/numbers/counters.h"
#include "instance/instances/instance.h"

#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CPhysicsWorld;

using PhysicsFixtureParts = std::vector<b2Fixture*>;

class CPhysicsObject {
  public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body);
    // Deletes the joints on the body (joint records first), clears the fixtures from the world's
    // contact records and destroys the body in its own world.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Lists an empty part list under the next fixture id (given in *id), with room for count library
    // fixtures; null, nothing listed, when the table cannot take it. The caller fills the list, which
    // then asks for no memory, so a fixture is listed or not made.
    PhysicsFixtureParts* ListFixture(size_t count, int32_t* id);
    // The fixtures of an id; null when the object has none of that id.
    const PhysicsFixtureParts* FindFixture(int32_t id) const;
    // Clears the fixture from the contact records, destroys it and forgets the id; false for a missing id.
    bool RemoveFixture(int32_t id);

    // Positions in metres, angles in degrees (velocities per second); every one wakes the body. A value
    // the library could not use (Physics_CheckPosition and its kin) is reported and changes nothing.
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    // Dynamic bodies only. Points in metres (world or body-local), forces and impulses unscaled. A value
    // or point that is not finite is refused (Physics_CheckFinite) on any body.
    void ApplyForce(float x, float y, float fx, float fy);
    void ApplyImpulse(float x, float y, float ix, float iy);
    void ApplyLocalForce(float x, float y, float fx, float fy);
    void ApplyLocalImpulse(float x, float y, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // Sets the body's mass data (centre in metres); refuses (with the library's check) an inertia not
    // above mass times the squared distance of the centre.
    void SetMassProperties(float mass, float cx, float cy, float inertia);
    // Fixes or frees the body's rotation, which makes the library reset its mass; refused (with the
    // library's check) when the mass cannot be reset so.
    void SetFixedRotation(bool fixed);

    // A missing id reads 0 and writes nothing. A new density recomputes the body's mass (refused, as
    // removing a fixture is, when the library could not reset it).
    float GetFixtureDensity(int32_t id) const;
    float GetFixtureFriction(int32_t id) const;
    float GetFixtureRestitution(int32_t id) const;
    void SetFixtureDensity(int32_t id, float density);
    void SetFixtureFriction(int32_t id, float friction);
    void SetFixtureRestitution(int32_t id, float restitution);

    // Draws the body's circle and polygon fixtures and its joints in the current colour.
    void DebugDraw(float pixelsPerMetre) const;

    CPhysicsWorld* world;
    b2Body* body;
    float offsetX = 0, offsetY = 0;     // pixels, in the body's frame
    float previousX = 0, previousY = 0; // metres
    int32_t categorySlot = -1;
    CIdCounter fixtureIds{0}; // past INT32_MAX from 0 again, passing over the ids the body holds

  private:
    CBucketHash<PhysicsFixtureParts*> m_fixtures{16};
    PhysicsFixtureParts* Find(int32_t id) const;
};

// The instance's physics object, or null (also for a null instance).
inline CPhysicsObject* Physics_ObjectOf(const CInstance* instance) {
    return instance != nullptr ? static_cast<CPhysicsObject*>(instance->physicsObject) : nullptr;
}
// Destroys the instance's physics object (when it has one) and clears its link.
void Physics_DestroyObject(CInstance* instance);
// Whether a shape of the instance's body placed at (x, y) metres with the angle (radians) overlaps a
// shape of the other's body where it is; false when either has no physics object.
bool Physics_TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);
