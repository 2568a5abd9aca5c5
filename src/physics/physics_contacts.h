// The contacts a world gathers during one update: one record per pair of fixtures that touched, with
// up to 8 manifolds (one per library sub-step that solved the pair), each kept as its point count and
// its world manifold (what the contact queries read),
// and the listener and filter the world installs in the library world. Main thread only; the listener
// runs inside the library step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CInstance;

constexpr int32_t kPhysicsMaxManifolds = 8;

// A world manifold as recorded: the normal and two points, in metres.
struct PhysicsWorldManifold {
    b2Vec2 normal;
    b2Vec2 points[2];
};

// One manifold of a record: the library manifold's point count and the world manifold computed from it.
struct PhysicsContactManifold {
    PhysicsWorldManifold world;
    int32_t pointCount;
};

// A record holds its first manifold itself; the later ones (a pair solved again in a later sub-step
// or by the time-of-impact solver) are chained in the stack's overflow, from index more on.
struct PhysicsContactRecord {
    int32_t count;       // manifolds held, 1..8
    int32_t more;        // the second manifold in the stack's overflow; -1: none
    b2Fixture* fixtureA; // cleared to null when the fixture is destroyed
    b2Fixture* fixtureB;
    // The bodies' instances (their user data) when the record was made; meaningful only while both
    // fixtures are set, since a body is destroyed only after its fixtures are cleared.
    CInstance* instanceA;
    CInstance* instanceB;
    PhysicsContactManifold first;
};

// The stack starts with room for 10 records and doubles when full. Records are small and written in
// push order, so a busy room's contacts fill memory front to back.
class PhysicsContactStack {
  public:
    PhysicsContactStack();
    // Records the contact's manifold and world manifold: appended to the record of the same two
    // fixtures (either order) when there is one (a record already holding 8 drops it with the
    // "WARNING: Too many manifolds in collision" line), else a new record.
    void PushContact(b2Contact* contact);
    // The record pushed last, taken off the stack; null when empty. It and its manifolds stay valid
    // until the next push.
    PhysicsContactRecord* PopContact();
    // Clears every fixture pointer of the records still on the stack that equals fixture.
    void ClearReferences(const b2Fixture* fixture);
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return static_cast<int32_t>(m_records.capacity()); }
    PhysicsContactRecord& At(int32_t index) { return m_records[index]; }

    // Manifold m (0 <= m < count) of a record of this stack.
    const PhysicsContactManifold& Manifold(const PhysicsContactRecord& record, int32_t m) const;
    // The sum of the record's manifolds' point counts.
    int32_t PointCount(const PhysicsContactRecord& record) const;
    // The manifold that holds point index (counting across the record's manifolds in order) and the
    // point's place in it; null when index is negative or not below the point count.
    const PhysicsContactManifold* ManifoldOfPoint(const PhysicsContactRecord& record, int32_t index,
                                                  int32_t* pointInManifold) const;

  private:
    // Pushes a new record of one manifold.
    void Append(b2Contact* contact, const PhysicsContactManifold& recorded);
    // Doubles the index and enters the records pushed since the last pop again.
    void GrowIndex();
    size_t SlotOf(const b2Fixture* a, const b2Fixture* b) const;

    static constexpr size_t kInitialCapacity = 10;
    std::vector<PhysicsContactRecord> m_records;
    int32_t m_count = 0;
    // The manifolds after the first of each record, each with the index of the next one (-1: last);
    // emptied by the first push into an empty stack.
    struct Overflow {
        PhysicsContactManifold manifold;
        int32_t next;
    };
    std::vector<Overflow> m_overflow;

    // The search of a push: an open-addressed table (a power of two long, at most half full) of the
    // records pushed since the stack was last popped, from m_indexBase on. A slot is in use when its
    // stamp is the current one, so a pop empties the table by moving the stamp on; a record whose
    // fixtures were cleared keeps its slot and simply matches nothing. Nothing is allocated per push.
    struct IndexSlot {
        int32_t record;
        uint32_t stamp;
    };
    std::vector<IndexSlot> m_index;
    uint32_t m_stamp = 1;
    int32_t m_indexed = 0;
    int32_t m_indexBase = 0;
};

// Begin contact pushes sensor contacts; post-solve pushes every solved contact.
class CRunnerContactListener : public b2ContactListener {
  public:
    explicit CRunnerContactListener(PhysicsContactStack* stack) : m_stack(stack) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override;

  private:
    PhysicsContactStack* m_stack;
};

// Fixtures carry 32-bit category and mask bits in their user data (category low, mask high): two
// fixtures of one non-zero group collide when the group is positive and never when it is negative;
// otherwise they collide when each one's mask holds the other's category.
class PhysicsContactFilter : public b2ContactFilter {
  public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

uintptr_t PhysicsFilter_Pack(uint32_t category, uint32_t mask);
uint32_t PhysicsFilter_Category(const b2Fixture* fixture);
uint32_t PhysicsFilter_Mask(const b2Fixture* fixture);
