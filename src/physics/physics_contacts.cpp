/*
 * Turns the library's contact callbacks into a stack of records that the world later pops. The
 * listener hands a contact to PushContact, which looks the fixture pair up in a hash table and
 * either chains one more manifold onto the pair's record or appends a new record. Popping ends the
 * merging: a pair pushed afterwards starts a fresh record. The filter at the end decides from the
 * bits packed into each fixture's user data which pairs come into contact at all.
 */
#include "physics/physics_contacts.h"

#include "base/console/console.h"

const PhysicsContactManifold& PhysicsContactStack::Manifold(const PhysicsContactRecord& record,
                                                            int32_t m) const {
    // Manifold 1 is the overflow entry at more and each further one is a hop along next, so m = 3
    // takes two hops. An m at or past count would index with -1.
    if (m == 0) return record.first;
    int32_t at = record.more;
    while (--m > 0)
        at = m_overflow[at].next;
    return m_overflow[at].manifold;
}

int32_t PhysicsContactStack::PointCount(const PhysicsContactRecord& record) const {
    int32_t total = record.first.pointCount;
    for (int32_t at = record.more; at >= 0; at = m_overflow[at].next)
        total += m_overflow[at].manifold.pointCount;
    return total;
}

const PhysicsContactManifold* PhysicsContactStack::ManifoldOfPoint(const PhysicsContactRecord& record,
                                                                   int32_t index,
                                                                   int32_t* pointInManifold) const {
    if (index < 0) return nullptr;
    const PhysicsContactManifold* manifold = &record.first;
    // Here at is the entry after the manifold being tested. With point counts 2, 1, 2 and index 3,
    // the remainder goes 3, 1, 0, giving point 0 of the third manifold.
    for (int32_t at = record.more;; at = m_overflow[at].next) {
        if (index < manifold->pointCount) {
            *pointInManifold = index;
            return manifold;
        }
        index -= manifold->pointCount;
        if (at < 0) return nullptr;
        manifold = &m_overflow[at].manifold;
    }
}

namespace {

// Must be a power of two, because SlotOf and the probes wrap with size - 1. 32 slots hold 16
// records before the table doubles.
constexpr size_t kInitialIndexSlots = 32;

bool SamePair(const PhysicsContactRecord& record, const b2Fixture* a, const b2Fixture* b) {
    return (record.fixtureA == a && record.fixtureB == b) || (record.fixtureA == b && record.fixtureB == a);
}

} // namespace

PhysicsContactStack::PhysicsContactStack() : m_index(kInitialIndexSlots, IndexSlot{0, 0}) {
    m_records.reserve(kInitialCapacity);
}

size_t PhysicsContactStack::SlotOf(const b2Fixture* a, const b2Fixture* b) const {
    // Symmetric in the two fixtures, so either order finds the record.
    const uint64_t low = reinterpret_cast<uintptr_t>(a < b ? a : b),
                   high = reinterpret_cast<uintptr_t>(a < b ? b : a);
    uint64_t h = (low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    // Fixture addresses are aligned, and multiplying by an odd number keeps their low zero bits,
    // so the upper half is folded into the bits the mask keeps.
    h ^= h >> 32;
    return static_cast<size_t>(h) & (m_index.size() - 1);
}

void PhysicsContactStack::GrowIndex() {
    m_index.assign(m_index.size() * 2, IndexSlot{0, 0});
    // The stamp can restart at 1 because assign has just set every slot's stamp to 0, which is
    // never current.
    m_stamp = 1;
    const size_t mask = m_index.size() - 1;
    for (int32_t i = m_indexBase; i < m_count; ++i) {
        size_t slot = SlotOf(m_records[i].fixtureA, m_records[i].fixtureB);
        while (m_index[slot].stamp == m_stamp)
            slot = (slot + 1) & mask;
        m_index[slot] = {i, m_stamp};
    }
}

void PhysicsContactStack::PushContact(b2Contact* contact) {
    b2WorldManifold worldManifold;
    // The library leaves the world manifold untouched when a contact has no points, as a sensor's
    // has none, so it is zeroed first. With one point, the second stays zero.
    worldManifold.normal.SetZero();
    worldManifold.points[0].SetZero();
    worldManifold.points[1].SetZero();
    contact->GetWorldManifold(&worldManifold);
    const PhysicsContactManifold recorded{
        {worldManifold.normal, {worldManifold.points[0], worldManifold.points[1]}},
        contact->GetManifold()->pointCount};
    const b2Fixture* a = contact->GetFixtureA();
    const b2Fixture* b = contact->GetFixtureB();
    // Growing comes before the slot is computed, since both slot and mask depend on the table's
    // size. The free half also guarantees that the probe below ends.
    if (static_cast<size_t>(m_indexed + 1) * 2 > m_index.size()) GrowIndex();
    const size_t mask = m_index.size() - 1;
    size_t slot = SlotOf(a, b);
    for (; m_index[slot].stamp == m_stamp; slot = (slot + 1) & mask) {
        PhysicsContactRecord& record = m_records[m_index[slot].record];
        if (!SamePair(record, a, b)) continue;
        if (record.count >= kPhysicsMaxManifolds) {
            DebugConsole().Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        // The chain links by index rather than by pointer, since push_back may move the overflow
        // entries.
        const int32_t added = static_cast<int32_t>(m_overflow.size());
        m_overflow.push_back({recorded, -1});
        if (record.more < 0) {
            record.more = added;
        } else {
            int32_t last = record.more;
            while (m_overflow[last].next >= 0)
                last = m_overflow[last].next;
            m_overflow[last].next = added;
        }
        ++record.count;
        return;
    }
    // The slot takes m_count before Append raises it, so it names the record about to be written.
    m_index[slot] = {m_count, m_stamp};
    ++m_indexed;
    Append(contact, recorded);
}

void PhysicsContactStack::Append(b2Contact* contact, const PhysicsContactManifold& recorded) {
    // The overflow is emptied here and not in PopContact, so the last record popped can still be
    // read with its later manifolds.
    if (m_count == 0) m_overflow.clear();
    // m_records never shrinks: m_count marks the top, and popped entries are overwritten by later
    // pushes.
    if (static_cast<size_t>(m_count) == m_records.size()) {
        if (m_records.size() == m_records.capacity()) m_records.reserve(m_records.capacity() * 2);
        m_records.emplace_back();
    }
    PhysicsContactRecord& record = m_records[m_count++];
    record.count = 1;
    record.more = -1;
    record.fixtureA = contact->GetFixtureA();
    record.fixtureB = contact->GetFixtureB();
    record.instanceA = reinterpret_cast<CInstance*>(record.fixtureA->GetBody()->GetUserData().pointer);
    record.instanceB = reinterpret_cast<CInstance*>(record.fixtureB->GetBody()->GetUserData().pointer);
    record.first = recorded;
}

PhysicsContactRecord* PhysicsContactStack::PopContact() {
    if (m_indexed > 0) {
        m_indexed = 0;
        // When the stamp wraps to 0 it would match blank slots, so the table is really cleared and
        // the stamp starts again at 1.
        if (++m_stamp == 0) {
            m_index.assign(m_index.size(), IndexSlot{0, 0});
            m_stamp = 1;
        }
    }
    if (m_count == 0) return nullptr;
    m_indexBase = --m_count;
    return &m_records[m_count];
}

void PhysicsContactStack::ClearReferences(const b2Fixture* fixture) {
    // The table is keyed by pair and covers only pushes since the last pop, so finding a single
    // fixture takes a walk over all records.
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_records[i].fixtureA == fixture) m_records[i].fixtureA = nullptr;
        if (m_records[i].fixtureB == fixture) m_records[i].fixtureB = nullptr;
    }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    // Sensor contacts are never solved and so never reach PostSolve; solid pairs are left to
    // PostSolve, which keeps their first touch from being recorded twice.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_stack->PushContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    m_stack->PushContact(contact);
}

uintptr_t PhysicsFilter_Pack(uint32_t category, uint32_t mask) {
    // The mask is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // Category 1 with mask 0xFFFF packs to 0x0000FFFF00000001, which needs a 64-bit uintptr_t.
    return (static_cast<uint64_t>(mask) << 32) | category;
}

uint32_t PhysicsFilter_Category(const b2Fixture* fixture) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & 0xFFFFFFFFu);
}

uint32_t PhysicsFilter_Mask(const b2Fixture* fixture) {
    return static_cast<uint32_t>(
        static_cast<uint64_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) >> 32);
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
    const int16_t group = fixtureA->GetFilterData().groupIndex;
    if (group != 0 && group == fixtureB->GetFilterData().groupIndex) return group > 0;
    // Both sides must accept: category 1 with mask 2 against category 2 with mask 4 fails, since 4
    // & 1 is 0.
    return (PhysicsFilter_Mask(fixtureA) & PhysicsFilter_Category(fixtureB)) != 0 &&
           (PhysicsFilter_Mask(fixtureB) & PhysicsFilter_Category(fixtureA)) != 0;
}
