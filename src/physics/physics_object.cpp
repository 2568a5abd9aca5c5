/*
 * Moves, pushes and weighs one library body on behalf of an instance, and keeps its fixtures in a
 * table by id. The calls for motion and mass put their values through the Physics_Check functions
 * first, and a refused one returns before the body has changed. Removing a fixture, setting a
 * density and fixing the rotation each make the library sum the mass again, so the outcome is
 * tested beforehand. The table's part lists only point at fixtures that the body owns, as the
 * world's contact records do, so those records are cleared before a fixture is destroyed.
 */
#include "physics/physics_object.h"

#include "gfx/draw/primitives.h"
#include "instance/instances/instance.h"
#include "physics/physics_check.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Whether the library can reset the body's mass once the fixtures of one id are gone, or (not gone)
// have taken the density. Only a dynamic body counts its mass.
bool MassResets(const b2Body& body, const PhysicsFixtureParts& changed, bool gone, float density = 0.0f) {
    if (body.GetType() != b2_dynamicBody) return true;
    // The library clones a shape for each fixture, so a shape's address tells which mass parts
    // belong to the changed fixtures.
    std::unordered_set<const b2Shape*> shapes;
    for (const b2Fixture* fixture : changed)
        shapes.insert(fixture->GetShape());
    // The parts as they would stand after the change. With densities 1 and 2 on two fixtures,
    // removing the second leaves {1}, while giving it density 5 makes {1, 5}.
    std::vector<PhysicsMassPart> parts;
    for (const PhysicsMassPart& part : Physics_MassParts(body)) {
        if (!shapes.contains(part.shape))
            parts.push_back(part);
        else if (!gone)
            parts.push_back({part.shape, density});
    }
    return Physics_CheckMassReset(body.GetType(), body.IsFixedRotation(), parts);
}

// A force or impulse and the point it acts at, both finite (reported as the velocities are).
bool ForceAt(float x, float y, const b2Vec2& force, const wchar_t* expression) {
    return Physics_CheckFinite(force, expression) && Physics_CheckFinite(b2Vec2(x, y), L"point.IsValid()");
}

} // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world_, b2Body* body_) : world(world_), body(body_) {}

CPhysicsObject::~CPhysicsObject() {
    // Destroying a body also destroys its joints inside the library, so the joint records have to
    // go first or they would keep pointers to freed joints.
    PhysicsJoint::DeleteOnBody(body);
    // This walk needs the body's fixture list, which is gone once the body is destroyed.
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        world->ClearContactReferences(fixture);
    body->GetWorld()->DestroyBody(body);
    // Frees only the lists: the fixture pointers in them already dangle here and must not be
    // followed.
    m_fixtures.Clear([](PhysicsFixtureParts*& parts) { delete parts; });
}

PhysicsFixtureParts* CPhysicsObject::ListFixture(size_t count, int32_t* id) {
    // Held by the unique_ptr until the table has taken the pointer, so a failed insert frees the
    // list. *id is written by then all the same, but names nothing.
    auto parts = std::make_unique<PhysicsFixtureParts>();
    parts->reserve(count);
    *id = fixtureIds.Take([this](int32_t taken) { return Find(taken) != nullptr; });
    if (!m_fixtures.Insert(static_cast<uint32_t>(*id), parts.get())) return nullptr;
    return parts.release();
}

PhysicsFixtureParts* CPhysicsObject::Find(int32_t id) const {
    // A bucket can hold several ids, hence the comparison on each node. Ids run from 0 to
    // INT32_MAX, so a negative one matches nothing: -1 is looked up as 4294967295.
    for (auto* node = m_fixtures.Head(static_cast<uint32_t>(id)); node != nullptr; node = node->next)
        if (node->hash == static_cast<uint32_t>(id)) return node->data;
    return nullptr;
}

const PhysicsFixtureParts* CPhysicsObject::FindFixture(int32_t id) const {
    return Find(id);
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
    // Walks the bucket itself instead of calling Find, because the table removes by node. A false
    // result can also mean a locked world or a mass that cannot be reset; the fixtures and the id
    // then stay as they were.
    for (auto* node = m_fixtures.Head(static_cast<uint32_t>(id)); node != nullptr; node = node->next) {
        if (node->hash != static_cast<uint32_t>(id)) continue;
        if (!Physics_Check(!body->GetWorld()->IsLocked(), L"IsLocked() == false")) return false;
        // The library resets the mass after each fixture goes; the parts of one id are a single shape
        // or edges that weigh nothing, so the body without all of them is the body after each.
        if (!MassResets(*body, *node->data, true)) return false;
        for (b2Fixture* fixture : *node->data) {
            world->ClearContactReferences(fixture);
            body->DestroyFixture(fixture);
        }
        // The list is reached through the node, so it is freed before the node is removed. The
        // loop must not go on from a removed node, hence the return.
        delete node->data;
        m_fixtures.Remove(node);
        return true;
    }
    return false;
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (!Physics_CheckPosition(b2Vec2(x, y))) return;
    // The library sets place and angle together, so the present angle is passed back in. Setting a
    // transform does not wake a sleeping body, which the next call does.
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
    // 90 degrees become about 1.571 radians. The sign is kept here, whereas the world's write-back
    // negates the body's angle for the instance, so 90 given here shows as an image angle of -90.
    const float radians = degrees * kPhysicsPi / 180.0f;
    if (!Physics_CheckAngle(radians)) return;
    body->SetTransform(body->GetPosition(), radians);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!Physics_CheckLinearVelocity(b2Vec2(vx, vy))) return;
    const bool moving = vx != 0.0f || vy != 0.0f;
    // A static body cannot move, so a velocity other than zero turns it kinematic for good; (0, 0)
    // leaves it static. The type is read again below because it may just have changed.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    const float radiansPerSecond = degreesPerSecond * kPhysicsPi / 180.0f;
    if (!Physics_CheckAngularVelocity(radiansPerSecond)) return;
    // Unlike a linear velocity, a spin does not turn a static body kinematic: it is dropped.
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(radiansPerSecond);
    body->SetAwake(true);
}

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
    if (!ForceAt(x, y, b2Vec2(fx, fy), L"force.IsValid()") || body->GetType() != b2_dynamicBody) return;
    // The force joins the body's sum for the next library step, which clears it at its end. In a
    // frame of several steps only the first one feels it.
    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
    if (!ForceAt(x, y, b2Vec2(ix, iy), L"impulse.IsValid()") || body->GetType() != b2_dynamicBody) return;
    // An impulse changes the velocity at once, without waiting for a step.
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
    if (!ForceAt(x, y, b2Vec2(fx, fy), L"force.IsValid()") || body->GetType() != b2_dynamicBody) return;
    // The force is only rotated, while the point is rotated and then moved by the body's position.
    // For a body at (5, 0) turned by 90 degrees, force (1, 0) becomes (0, 1) and point (1, 0)
    // becomes (5, 1).
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
    if (!ForceAt(x, y, b2Vec2(ix, iy), L"impulse.IsValid()") || body->GetType() != b2_dynamicBody) return;
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (!Physics_CheckFinite(torque, L"b2IsValid(torque)") || body->GetType() != b2_dynamicBody) return;
    body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!Physics_CheckFinite(impulse, L"b2IsValid(impulse)") || body->GetType() != b2_dynamicBody) return;
    body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia) {
    if (!Physics_Check(!body->GetWorld()->IsLocked(), L"m_world->IsLocked() == false")) return;
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    // Taken about the body's origin, not its centre of mass. With mass 2 and centre (3, 4) the
    // squared distance is 25, so the inertia has to be above 50.
    data.I = inertia;
    if (!Physics_CheckMassData(body->GetType(), body->IsFixedRotation(), data)) return;
    // These values last only until the next mass reset: removing a fixture, setting a density or
    // changing the fixed rotation replaces them with the sum over the fixtures.
    body->SetMassData(&data);
}

void CPhysicsObject::SetFixedRotation(bool fixed) {
    // Leaving early for an unchanged flag avoids a mass reset, which would discard values from
    // SetMassProperties.
    if (fixed == body->IsFixedRotation()) return;
    if (!Physics_Check(!body->GetWorld()->IsLocked(), L"m_world->IsLocked() == false")) return;
    // Tested with the new flag, since the library resets the mass after switching it.
    if (!Physics_CheckMassReset(body->GetType(), fixed, Physics_MassParts(*body))) return;
    body->SetFixedRotation(fixed);
}

float CPhysicsObject::GetFixtureDensity(int32_t id) const {
    const PhysicsFixtureParts* parts = Find(id);
    // The first fixture speaks for the whole id, as the setters write one value to all its parts.
    // A list that was made but not yet filled reads 0.
    return parts != nullptr && !parts->empty() ? parts->front()->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureFriction(int32_t id) const {
    const PhysicsFixtureParts* parts = Find(id);
    return parts != nullptr && !parts->empty() ? parts->front()->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t id) const {
    const PhysicsFixtureParts* parts = Find(id);
    return parts != nullptr && !parts->empty() ? parts->front()->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFixtureDensity(int32_t id, float density) {
    PhysicsFixtureParts* parts = Find(id);
    if (parts == nullptr) return;
    if (!Physics_Check(b2IsValid(density) && density >= 0.0f, L"b2IsValid(density) && density >= 0.0f")) return;
    // The body's mass is summed again from every fixture: the new density has to be one it can count.
    if (!MassResets(*body, *parts, false, density)) return;
    for (b2Fixture* fixture : *parts)
        fixture->SetDensity(density);
    // Setting a density on a fixture leaves the body's mass alone, so one reset follows after all
    // parts have theirs.
    body->ResetMassData();
}

void CPhysicsObject::SetFixtureFriction(int32_t id, float friction) {
    // Contacts that already exist keep the friction mixed when they were made; the new value
    // counts for later ones.
    if (PhysicsFixtureParts* parts = Find(id))
        for (b2Fixture* fixture : *parts)
            fixture->SetFriction(friction);
}

void CPhysicsObject::SetFixtureRestitution(int32_t id, float restitution) {
    if (PhysicsFixtureParts* parts = Find(id))
        for (b2Fixture* fixture : *parts)
            fixture->SetRestitution(restitution);
}

void CPhysicsObject::DebugDraw(float k) const {
    const b2Vec2 position = body->GetPosition();
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            GR_Draw_Ellipse((position.x - r) * k, (position.y - r) * k, (position.x + r) * k, (position.y + r) * k,
                            true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const b2Transform& transform = body->GetTransform();
            for (int32 i = 0; i < polygon->m_count; ++i) {
                const b2Vec2 a = b2Mul(transform, polygon->m_vertices[i]);
                // The remainder closes the outline: with 4 vertices, the last edge runs from
                // vertex 3 to vertex 0.
                const b2Vec2 b = b2Mul(transform, polygon->m_vertices[(i + 1) % polygon->m_count]);
                GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            }
        }
    }
    // A joint hangs in the lists of both its bodies, so it is drawn once for each of them that is
    // drawn.
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA();
        switch (joint->GetType()) {
        case e_revoluteJoint:
            // The 2 is added after scaling, so the cross stays 4 pixels wide at any scale: anchor
            // (1, 1) at 32 pixels per metre spans 30 to 34.
            GR_Draw_Line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
            GR_Draw_Line(a.x * k + 2, a.y * k - 2, a.x * k - 2, a.y * k + 2);
            break;
        case e_prismaticJoint:
            GR_Draw_Line(a.x * k, a.y * k, position.x * k, position.y * k);
            break;
        case e_distanceJoint: {
            const b2Vec2 b = joint->GetAnchorB();
            GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            break;
        }
        case e_pulleyJoint: {
            auto* pulley = static_cast<b2PulleyJoint*>(joint);
            // Each body draws the rope on its own side; the line between the ground anchors is the
            // same from either.
            const bool isA = joint->GetBodyA() == body;
            const b2Vec2 anchor = isA ? pulley->GetAnchorA() : pulley->GetAnchorB();
            const b2Vec2 ground = isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
            GR_Draw_Line(anchor.x * k, anchor.y * k, ground.x * k, ground.y * k);
            const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
            GR_Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
            break;
        }
        default:
            break;
        }
    }
}

void Physics_DestroyObject(CInstance* instance) {
    CPhysicsObject* object = Physics_ObjectOf(instance);
    if (object == nullptr) return;
    // The link is cleared before the delete, so a lookup made while the object is being destroyed
    // finds null.
    instance->physicsObject = nullptr;
    delete object;
}

bool Physics_TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) {
    const CPhysicsObject* self = Physics_ObjectOf(instance);
    const CPhysicsObject* target = Physics_ObjectOf(other);
    if (self == nullptr || target == nullptr) return false;
    // Only this transform carries the trial place; the instance's body itself is not moved.
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    // Tries each pair of fixtures until one overlaps, so 3 against 4 cost up to 12 tests. Child
    // index 0 covers a whole circle, polygon or edge, and a chain is held as separate edges.
    for (const b2Fixture* a = self->body->GetFixtureList(); a != nullptr; a = a->GetNext())
        for (const b2Fixture* b = target->body->GetFixtureList(); b != nullptr; b = b->GetNext())
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, placed, target->body->GetTransform())) return true;
    return false;
}
