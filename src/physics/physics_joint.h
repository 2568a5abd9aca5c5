// PhysicsJoint: a joint between two instances' bodies, in a process-wide table by id (ids from 1,
// never reused). A joint belongs to the world it was made in and is deleted there. Springs keep their
// frequency and damping ratio here and give the library the stiffness and damping they make with the
// two bodies' masses, at creation and at every write. A rope is a distance joint of minimum length 0
// and maximum length the rope's, reported as kind 10. Main thread only.
#pragma once

#include "base/numbers/counters.h"

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;
class CPhysicsObject;

enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

struct PhysicsJoint {
    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    int32_t kind;
    float frequency = 0;    // distance and weld springs
    float dampingRatio = 0;

    // Creates the library joint in the world, the record with the next id (from 1; past INT32_MAX from
    // 1 again, passing over the ids of the table), entered in the table. Null (nothing made) when the
    // world is locked or the table has no room for the entry.
    [[nodiscard]] static PhysicsJoint* Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind);
    // The counter of joint ids (tests set it).
    static CIdCounter& Ids();
    static PhysicsJoint* Find(int32_t id);
    static PhysicsJoint* FindByJoint(const b2Joint* joint);
    // Deletes the record and destroys the library joint in the record's own world (a gear joint that
    // uses it goes first); false when the id is not in the table. Asks for no memory, as DeleteOnBody.
    static bool Delete(int32_t id);
    // Deletes the records (and library joints) of every joint on the body. Asks for no memory: bodies
    // are destroyed by destructors, while the heap may be refusing.
    static void DeleteOnBody(b2Body* body);
    // Forgets the records of the world's joints without touching the library (its world is going).
    static void ForgetWorld(const CPhysicsWorld* world);

    void EnableMotor(bool on);
    // Values by kind number (anchors, reactions, motor, limits, lengths ...); 0 where the kind does
    // not apply to the joint.
    float GetValue(int32_t what) const;
    void SetValue(int32_t what, float value);
};

// The builders: positions in pixels (scaled by the world), angles in degrees; the new joint's id, or -1
// (after the library's check error for one body given twice).
int32_t Physics_CreateDistanceJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                    float x2, float y2, bool collide);
int32_t Physics_CreateRopeJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                float x2, float y2, float maxLength, bool collide);
int32_t Physics_CreateRevoluteJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                    float lower, float upper, bool limit, float maxTorque, float speed, bool motor,
                                    bool collide);
int32_t Physics_CreatePrismaticJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                     float axisX, float axisY, float lower, float upper, bool limit, float maxForce,
                                     float speed, bool motor, bool collide);
int32_t Physics_CreatePulleyJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1,
                                  float gx2, float gy2, float lx1, float ly1, float lx2, float ly2, float ratio,
                                  bool collide);
int32_t Physics_CreateWheelJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                 float axisX, float axisY, bool motor, float maxTorque, float speed, float frequency,
                                 float dampingRatio, bool collide);
int32_t Physics_CreateWeldJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                float referenceAngle, float frequency, float dampingRatio, bool collide);
int32_t Physics_CreateFrictionJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                    float maxForce, float maxTorque, bool collide);
// -1 unless both joints are revolute or prismatic; -1 after the missing-joint error when either belongs
// to another world, and after the library's check error unless each joint's second body is dynamic.
int32_t Physics_CreateGearJoint(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* joint1,
                                PhysicsJoint* joint2, float ratio);
