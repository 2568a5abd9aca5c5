// The library's mass reset and mass setting, with its arithmetic, so that the inertia it asserts on is
// the one computed here.
#include "physics/physics_check.h"

namespace {

// The polygon area the library's mass computation asserts on, summed over the fan from the first vertex.
bool PolygonCanTakeMass(const b2PolygonShape& polygon) {
    if (!Physics_Check(polygon.m_count >= 3, L"m_count >= 3")) return false;
    const b2Vec2 s = polygon.m_vertices[0];
    float area = 0.0f;
    for (int32 i = 0; i < polygon.m_count; ++i) {
        const b2Vec2 e1 = polygon.m_vertices[i] - s;
        const b2Vec2 e2 = i + 1 < polygon.m_count ? polygon.m_vertices[i + 1] - s : polygon.m_vertices[0] - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return Physics_Check(area > b2_epsilon, L"area > b2_epsilon");
}

} // namespace

std::vector<PhysicsMassPart> Physics_MassParts(const b2Body& body) {
    std::vector<PhysicsMassPart> parts;
    for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        parts.push_back({fixture->GetShape(), fixture->GetDensity()});
    return parts;
}

bool Physics_CheckMassReset(b2BodyType type, bool fixedRotation, const std::vector<PhysicsMassPart>& parts) {
    if (type != b2_dynamicBody) return true;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    for (const PhysicsMassPart& part : parts) {
        if (part.density == 0.0f) continue;
        if (part.shape->GetType() == b2Shape::e_polygon &&
            !PolygonCanTakeMass(*static_cast<const b2PolygonShape*>(part.shape)))
            return false;
        b2MassData data;
        part.shape->ComputeMass(&data, part.density);
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
    }
    if (mass > 0.0f) centre *= 1.0f / mass;
    if (!(inertia > 0.0f) || fixedRotation) return true;
    inertia -= mass * b2Dot(centre, centre);
    return Physics_Check(inertia > 0.0f, L"m_I > 0.0f");
}

bool Physics_CheckMassData(b2BodyType type, bool fixedRotation, const b2MassData& data) {
    if (type != b2_dynamicBody || !(data.I > 0.0f) || fixedRotation) return true;
    // A mass that is not above 0 counts as 1; NaN stays NaN and leaves no inertia above 0.
    const float mass = data.mass <= 0.0f ? 1.0f : data.mass;
    return Physics_Check(data.I - mass * b2Dot(data.center, data.center) > 0.0f, L"m_I > 0.0f");
}
