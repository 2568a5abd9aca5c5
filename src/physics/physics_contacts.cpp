#include "physics/physics_contacts.h"

#include "base/console.h"

int32_t PhysicsContactRecord::PointCount() const {
    int32_t total = 0;
    for (int32_t m = 0; m < count; ++m)
        total += manifolds[m].pointCount;
    return total;
}

int32_t PhysicsContactRecord::ManifoldOfPoint(int32_t index, int32_t* pointInManifold) const {
    if (index < 0) return -1;
    int32_t before = 0;
    for (int32_t m = 0; m < count; ++m) {
        if (index < before + manifolds[m].pointCount) {
            *pointInManifold = index - before;
            return m;
        }
        before += manifolds[m].pointCount;
    }
    return -1;
}

void PhysicsContactStack::PushContact(b2Contact* contact) {
    b2WorldManifold worldManifold;
    worldManifold.normal.SetZero();
    worldManifold.points[0].SetZero();
    worldManifold.points[1].SetZero();
    contact->GetWorldManifold(&worldManifold);
    const PhysicsWorldManifold recorded{worldManifold.normal, {worldManifold.points[0], worldManifold.points[1]}};
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    const auto low = reinterpret_cast<uintptr_t>(a < b ? a : b), high = reinterpret_cast<uintptr_t>(a < b ? b : a);
    const auto [found, added] = m_index.try_emplace({low, high}, m_count);
    if (!added) {
        PhysicsContactRecord& record = m_records[found->second];
        if (record.count >= kPhysicsMaxManifolds) {
            DebugConsole().Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        record.manifolds[record.count] = *contact->GetManifold();
        record.world[record.count] = recorded;
        ++record.count;
        return;
    }
    Append(contact, recorded);
}

void PhysicsContactStack::Append(b2Contact* contact, const PhysicsWorldManifold& recorded) {
    if (static_cast<size_t>(m_count) == m_records.size()) {
        if (m_records.size() == m_records.capacity()) m_records.reserve(m_records.capacity() * 2);
        m_records.emplace_back();
    }
    PhysicsContactRecord& record = m_records[m_count++];
    record.count = 1;
    record.fixtureA = contact->GetFixtureA();
    record.fixtureB = contact->GetFixtureB();
    record.manifolds[0] = *contact->GetManifold();
    record.world[0] = recorded;
}

PhysicsContactRecord* PhysicsContactStack::PopContact() {
    if (!m_index.empty()) m_index.clear();
    if (m_count == 0) return nullptr;
    return &m_records[--m_count];
}

void PhysicsContactStack::ClearReferences(const b2Fixture* fixture) {
    for (int32_t i = 0; i < m_count; ++i) {
        const b2Fixture* a = m_records[i].fixtureA;
        const b2Fixture* b = m_records[i].fixtureB;
        if ((a == fixture || b == fixture) && a != nullptr && b != nullptr)
            m_index.erase({reinterpret_cast<uintptr_t>(a < b ? a : b), reinterpret_cast<uintptr_t>(a < b ? b : a)});
        if (m_records[i].fixtureA == fixture) m_records[i].fixtureA = nullptr;
        if (m_records[i].fixtureB == fixture) m_records[i].fixtureB = nullptr;
    }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_stack->PushContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    m_stack->PushContact(contact);
}

uintptr_t PhysicsFilter_Pack(uint32_t category, uint32_t mask) {
    return (static_cast<uint64_t>(mask) << 32) | category;
}

uint32_t PhysicsFilter_Category(const b2Fixture* fixture) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & 0xFFFFFFFFu);
}

uint32_t PhysicsFilter_Mask(const b2Fixture* fixture) {
    return static_cast<uint32_t>(static_cast<uint64_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) >> 32);
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
    const int16_t group = fixtureA->GetFilterData().groupIndex;
    if (group != 0 && group == fixtureB->GetFilterData().groupIndex) return group > 0;
    return (PhysicsFilter_Mask(fixtureA) & PhysicsFilter_Category(fixtureB)) != 0 &&
           (PhysicsFilter_Mask(fixtureB) & PhysicsFilter_Category(fixtureA)) != 0;
}
