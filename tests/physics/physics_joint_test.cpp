/*
 * Joints between two bodies are made through create calls that return a number, and
 * PhysicsJoint::Find turns that number into the record the tests read, change and delete. A joint
 * thus exists twice, as a record and as a Box2D joint in its world. The tests compare Find with
 * the world's own joint count after a joint, a body or a world is destroyed, and after the heap
 * refuses a request. Order matters for a gear: it refers to the two joints it couples, so it has
 * to go before either of them.
 */
#include "physics/physics_test_world.h"
#include "base/memory/memory_manager_control.h"

#include "support/heap_countdown.h"

#include <cmath>
#include <new>

// The base SetUp runs first and the world is made before the bodies that live in it. The two
// bodies start 100 pixels apart on one horizontal line, and the anchors and lengths in the tests
// rely on that.
class PhysicsJointTest : public PhysicsWorldTest {
  protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        ASSERT_TRUE(LoadPhysicsObjects({{}}));
        MakeWorld(0.1f, 60, 10.0f);
        a = Body(0, 0, 0, 5, 5, 1);
        b = Body(0, 100, 0, 5, 5, 1);
    }
    // The physics object is fetched from its instance at each call and not kept, since several
    // tests destroy a body or the whole world midway.
    CPhysicsObject* A() const { return Physics_ObjectOf(a); }
    CPhysicsObject* B() const { return Physics_ObjectOf(b); }
    // Each call adds another joint between the same two bodies, anchored at x 50, halfway between
    // them. The limits are in degrees and switched on. The record returned is good only until the
    // joint, either body or the world goes.
    PhysicsJoint* Revolute(float lower = -45, float upper = 45) {
        return PhysicsJoint::Find(
            Physics_CreateRevoluteJoint(World(), A(), B(), 50, 0, lower, upper, true, 10, 2, false, false));
    }

    CInstance* a = nullptr;
    CInstance* b = nullptr;
};

TEST_F(PhysicsJointTest, ValuesReadAndWriteOnlyWhereTheKindHasThem) {
    PhysicsJoint* distance =
        PhysicsJoint::Find(Physics_CreateDistanceJoint(World(), A(), B(), 0, 0, 100, 0, false));
    PhysicsJoint* revolute = Revolute();
    ASSERT_NE(distance, nullptr);
    ASSERT_NE(revolute, nullptr);
    EXPECT_EQ(distance->kind, PHYSICS_JOINT_DISTANCE);
    EXPECT_GT(revolute->id, distance->id);

    EXPECT_EQ(distance->GetValue(8), 0);                 // no angle on a distance joint
    EXPECT_NEAR(distance->GetValue(15), 100, 1e-3);      // rest length in pixels
    EXPECT_NEAR(distance->GetValue(2), 100, 1e-3);       // anchor B x in pixels
    // Writing a value the kind lacks is ignored without an error, and reading it gives 0, so the 3
    // leaves no trace.
    revolute->SetValue(15, 3);                           // no rest length on a revolute joint
    EXPECT_EQ(revolute->GetValue(15), 0);
    EXPECT_NEAR(revolute->GetValue(19), -45, 1e-4);
    // One limit is changed at a time, so the lower one has to survive. The library joint works in
    // radians: 90 degrees must arrive there as pi / 2.
    revolute->SetValue(20, 90);
    EXPECT_NEAR(revolute->GetValue(19), -45, 1e-4);
    EXPECT_NEAR(revolute->GetValue(20), 90, 1e-4);
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(revolute->joint)->GetUpperLimit(), kPhysicsPi / 2, 1e-6);
    EXPECT_EQ(revolute->GetValue(21), 1);
    // The switch is not a plain test for non-zero: 0.2 turns the limits off.
    revolute->SetValue(21, 0.2f);
    EXPECT_EQ(revolute->GetValue(21), 0);
    EXPECT_NEAR(revolute->GetValue(7), 2, 1e-6);
    // The upper limit is 90 by now, so a lower one of 120 breaks the order of the two. The call
    // fails before anything is stored, and -45 stays.
    EXPECT_EQ(testvalues::ErrorOf([&] { revolute->SetValue(19, 120); }), "lower <= upper ");
    EXPECT_NEAR(revolute->GetValue(19), -45, 1e-4);

    // Springs keep their frequency and damping ratio as given.
    for (float frequency : {4.0f, 0.0f}) {
        // Box2D holds a stiffness worked out from the frequency, not the frequency itself. At
        // frequency 0 the stiffness is 0 and a damping ratio of 0.5 could not be worked back from
        // it, yet it must still read as 0.5.
        distance->SetValue(18, frequency);
        distance->SetValue(17, 0.5f);
        EXPECT_EQ(distance->GetValue(18), frequency);
        EXPECT_EQ(distance->GetValue(17), 0.5f);
        const auto* joint = static_cast<const b2DistanceJoint*>(distance->joint);
        EXPECT_EQ(joint->GetStiffness() > 0, frequency > 0);
    }
}

TEST_F(PhysicsJointTest, AGearCouplesOnlyRevoluteAndPrismaticJoints) {
    PhysicsJoint* revolute = Revolute();
    PhysicsJoint* prismatic = PhysicsJoint::Find(
        Physics_CreatePrismaticJoint(World(), A(), B(), 50, 0, 1, 0, -10, 10, true, 5, 0, false, false));
    PhysicsJoint* distance =
        PhysicsJoint::Find(Physics_CreateDistanceJoint(World(), A(), B(), 0, 0, 100, 0, false));
    // The refusal is a result of -1, not an error, and it leaves no joint behind: the count at the
    // end of the test would show one.
    EXPECT_EQ(Physics_CreateGearJoint(World(), A(), B(), revolute, distance, 1), -1);
    const int32_t gear = Physics_CreateGearJoint(World(), A(), B(), revolute, prismatic, 1);
    ASSERT_GT(gear, 0);
    // The gear goes before the joint it couples.
    EXPECT_TRUE(PhysicsJoint::Delete(revolute->id));
    EXPECT_EQ(PhysicsJoint::Find(gear), nullptr);
    // Of four joints the revolute one was deleted and took the gear along, which leaves the
    // prismatic and the distance joint.
    EXPECT_EQ(World()->World()->GetJointCount(), 2);
}

// A body goes with its joints, a gear among them, without a request for memory: an instance's body is
// destroyed by a destructor, which has no way to report a failure, while the heap may refuse every
// request.
TEST_F(PhysicsJointTest, JointsGoWithTheirBodyWhileTheHeapRefusesEveryRequest) {
    PhysicsJoint* revolute = Revolute();
    PhysicsJoint* prismatic = PhysicsJoint::Find(
        Physics_CreatePrismaticJoint(World(), A(), B(), 50, 0, 1, 0, -10, 10, true, 5, 0, false, false));
    // The list is filled before the countdown starts, because building it needs the heap itself.
    const std::vector<int32_t> ids = {revolute->id, prismatic->id,
                                      Physics_CreateGearJoint(World(), A(), B(), revolute, prismatic, 1),
                                      Physics_CreateDistanceJoint(World(), A(), B(), 0, 0, 100, 0, false)};
    ASSERT_EQ(World()->World()->GetJointCount(), 4);
    // Setting up has already made requests on this thread, so only the difference across the
    // destruction counts.
    const uint64_t requests = MemoryManager_ThreadAllocationCount();
    bool refused = false;
    MemoryManager_SetThreadHeapCountdown(0);
    try {
        Physics_DestroyObject(b);
    } catch (const std::bad_alloc&) {
        // Catching the failure here lets the test go on to lift the refusal; otherwise it would
        // stay in force for whatever runs next on the thread.
        refused = true;
    }
    // Lifted before the checks, since reporting a failed check needs memory.
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_EQ(MemoryManager_ThreadAllocationCount() - requests, 0u);
    EXPECT_FALSE(refused);
    for (int32_t id : ids)
        EXPECT_EQ(PhysicsJoint::Find(id), nullptr) << id;
    // All four joints were attached to the destroyed body, so none may remain.
    EXPECT_EQ(World()->World()->GetJointCount(), 0);
}

TEST_F(PhysicsJointTest, ARopeKeepsFallingBodiesWithinItsLength) {
    a->x = 0;
    // With one end static, only the other body falls and the distance between them shows the rope
    // at work.
    Physics_ObjectOf(a)->body->SetType(b2_staticBody);
    // The rope is 150 long but the bodies start 100 apart, so it is slack at first: the body drops
    // about 112 pixels (the root of 150² - 100²) before it pulls tight.
    const int32_t rope = Physics_CreateRopeJoint(World(), A(), B(), 0, 0, 100, 0, 150, false);
    ASSERT_GT(rope, 0);
    EXPECT_EQ(PhysicsJoint::Find(rope)->kind, PHYSICS_JOINT_ROPE);
    EXPECT_NEAR(PhysicsJoint::Find(rope)->GetValue(22), 150, 1e-3);
    for (int frame = 0; frame < 120; ++frame)
        World()->Update(60, false, m_room.get());
    // One pixel of stretch is allowed, as the solver holds the length only approximately.
    EXPECT_LT(std::hypot(b->x - a->x, b->y - a->y), 151);
    EXPECT_GT(b->y, 50); // it fell and swings on the rope
}

TEST_F(PhysicsJointTest, IdsPastTheLargestStartAgainAtOnePassingOverLiveJoints) {
    PhysicsJoint::Ids().SetNext(INT32_MAX);
    EXPECT_EQ(Revolute()->id, INT32_MAX);
    // The largest id now belongs to a live joint, so asking for it again must pass it over and
    // wrap round to 1 or above, never to 0 or a negative number.
    PhysicsJoint::Ids().SetNext(INT32_MAX);
    const int32_t wrapped = Revolute()->id;
    EXPECT_GE(wrapped, 1);
    EXPECT_LT(wrapped, INT32_MAX);
    // The first joint's record is still there and was not replaced by the wrapped one.
    EXPECT_NE(PhysicsJoint::Find(INT32_MAX), nullptr);
}

TEST_F(PhysicsJointTest, JointsGoWithTheirBodiesAndTheirWorld) {
    const int32_t joint = Revolute()->id;
    m_room->DeleteInstance(b, true);
    EXPECT_EQ(PhysicsJoint::Find(joint), nullptr);

    // A joint is deleted in its own world, even while another room's world is current.
    CInstance* c = Body(0, 200, 0, 5, 5, 1);
    const int32_t kept = Physics_CreateDistanceJoint(World(), A(), Physics_ObjectOf(c), 0, 0, 200, 0, false);
    // The world is remembered here because the room's pointer is about to be replaced.
    CPhysicsWorld* own = World();
    m_room->world = new CPhysicsWorld(0.1f, 60);
    EXPECT_TRUE(PhysicsJoint::Delete(kept));
    EXPECT_EQ(own->World()->GetJointCount(), 0);
    // The stand-by world is deleted before the pointer is put back; the other way round it would
    // be lost.
    delete m_room->world;
    m_room->world = own;

    // Destroying a world drops the records of its joints.
    const int32_t last = Physics_CreateDistanceJoint(World(), A(), Physics_ObjectOf(c), 0, 0, 200, 0, false);
    delete World();
    // The pointer is cleared by hand, since deleting the world does not reset the room's copy and
    // later code would use freed memory.
    m_room->world = nullptr;
    EXPECT_EQ(PhysicsJoint::Find(last), nullptr);
    // The surviving instance must not keep a pointer to a body that went with the world.
    EXPECT_EQ(a->physicsObject, nullptr);
}

// A joint whose table entry the heap refuses is not made: no library joint without its record, which
// nothing could delete (a gear left so, attached twice to one body, was destroyed twice with it).
TEST_F(PhysicsJointTest, AJointTheTableHasNoRoomForIsNotMade) {
    PhysicsJoint* revolute = Revolute();
    PhysicsJoint* prismatic = PhysicsJoint::Find(
        Physics_CreatePrismaticJoint(World(), A(), B(), 50, 0, 1, 0, -10, 10, true, 5, 0, false, false));
    const int32_t joints = World()->World()->GetJointCount();
    int32_t made = -1;
    heapcountdown::EachRefusalFrom([] {},
                                   [&] {
                                       // Reset on each run: a refusal that throws skips the
                                       // assignment below, and an id from an earlier run would
                                       // look like a joint made now.
                                       made = -1;
                                       made =
                                           Physics_CreateGearJoint(World(), A(), B(), revolute, prismatic, 1);
                                   },
                                   [&](const heapcountdown::Run& run) {
                                       if (run.refused) {
                                           EXPECT_EQ(made, -1);
                                           EXPECT_EQ(World()->World()->GetJointCount(), joints);
                                       } else {
                                           // Deleting the gear brings the count back to the
                                           // starting one and proves that its record can be found.
                                           EXPECT_TRUE(PhysicsJoint::Delete(made));
                                       }
                                   });
    // A fixture definition the same: in the table, or not made.
    heapcountdown::EachRefusalFrom([] {},
                                   [&] {
                                       made = -1;
                                       // Create may also answer with null, which leaves -1 just as
                                       // a throw does.
                                       if (CPhysicsFixture* fixture = CPhysicsFixture::Create())
                                           made = fixture->id;
                                   },
                                   [&](const heapcountdown::Run& run) {
                                       if (run.refused)
                                           EXPECT_EQ(made, -1);
                                       else
                                           EXPECT_TRUE(CPhysicsFixture::Delete(made));
                                   });
}
