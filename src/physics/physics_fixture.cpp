/*
 * Keeps the fixture definitions scripts build and turns each into library shapes ready for
 * binding. A Set call picks the kind and empties the old points, AddPoint collects points for
 * polygons and chains, and PrepareShape validates them and fills the part list that Parts returns.
 * That list points into the definition's own members, so it holds only until the shape is set or
 * prepared again, or the definition is deleted.
 */
#include "physics/physics_fixture.h"

#include "instance/instances/object.h"
#include "physics/physics_check.h"
#include "physics/physics_id_table.h"
#include "runtime/values/code_error.h"

#include <memory>

namespace {

PhysicsIdTable<CPhysicsFixture>& Table() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static PhysicsIdTable<CPhysicsFixture> table(1024);
    return table;
}

CIdCounter g_fixtureIds(1);
constexpr int32_t kMaxPolygonPoints = 8;

// Whether point j lies on the inner side of the edge from a to b of a clockwise polygon (in the room's
// y-down frame), within a small tolerance.
bool Inside(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
    // For a = (0,0), b = (1,0), p = (0.5,1) this gives 1, so p is inside. A point on the edge's
    // line gives 0 and passes thanks to the tolerance.
    return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y) > -0.00001f;
}

bool Convex(const std::vector<b2Vec2>& points) {
    const size_t n = points.size();
    if (n < 3) return true;
    // Testing every point against every edge, not just neighbouring turns, also rejects outlines
    // that cross themselves, such as a star. With 8 points that is at most 48 tests.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (j != i && j != (i + 1) % n && !Inside(points[i], points[(i + 1) % n], points[j])) return false;
    return true;
}

} // namespace

CPhysicsFixture* CPhysicsFixture::Create() {
    auto definition = std::make_unique<CPhysicsFixture>();
    definition->id = g_fixtureIds.Take([](int32_t id) { return Table().Find(id) != nullptr; });
    // The unique_ptr frees the definition if the table refuses it; once entered, it is released
    // and Delete becomes responsible for freeing it.
    if (!Table().Insert(definition->id, definition.get())) return nullptr;
    return definition.release();
}

CIdCounter& CPhysicsFixture::Ids() {
    return g_fixtureIds;
}

CPhysicsFixture* CPhysicsFixture::Find(int32_t id) {
    return Table().Find(id);
}

bool CPhysicsFixture::Delete(int32_t id) {
    CPhysicsFixture* definition = Table().Remove(id);
    delete definition;
    return definition != nullptr;
}

void CPhysicsFixture::DeleteAll() {
    // Delete removes the entry being visited, so this relies on ForEach allowing removal during
    // the walk.
    Table().ForEach([](int32_t id, CPhysicsFixture*) { Delete(id); });
}

void CPhysicsFixture::ResetShape(PhysicsShapeKind kind, std::initializer_list<b2Vec2> start) {
    // The new point list first: memory refused for it leaves the fixture as it was.
    std::vector<b2Vec2> fresh;
    if (kind == PHYSICS_SHAPE_POLYGON || kind == PHYSICS_SHAPE_CHAIN) fresh.reserve(kMaxPolygonPoints);
    fresh.assign(start);
    m_kind = kind;
    points.swap(fresh);
    m_chain.clear();
    // The parts may point into m_chain, so the two are emptied together.
    m_parts.clear();
}

void CPhysicsFixture::SetCircleShape(float radius) {
    ResetShape(PHYSICS_SHAPE_CIRCLE);
    m_circle = b2CircleShape();
    m_circle.m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    ResetShape(PHYSICS_SHAPE_POLYGON);
    m_polygon.SetAsBox(halfWidth, halfHeight);
    // With the flag off and no points, PrepareShape uses the box as it is. A point added later
    // makes the list non-empty, and the points then replace the box.
    m_polygonFromPoints = false;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    ResetShape(PHYSICS_SHAPE_EDGE, {b2Vec2(x1, y1), b2Vec2(x2, y2)});
    m_edge.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
}

void CPhysicsFixture::SetPolygonShape() {
    ResetShape(PHYSICS_SHAPE_POLYGON);
    // Drops the vertices of an earlier box or polygon; PrepareShape fills them in again from the
    // points.
    m_polygon.m_count = 0;
    m_polygonFromPoints = true;
}

void CPhysicsFixture::SetChainShape(bool closed) {
    ResetShape(PHYSICS_SHAPE_CHAIN);
    closedChain = closed;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (m_kind == PHYSICS_SHAPE_NONE) {
        Code_RaiseError("physics_fixture_add_point called without shape having been set");
        return false;
    }
    if (m_kind == PHYSICS_SHAPE_CHAIN) {
        // Grows by half, so 8 goes to 13 and then 20; the + 1 lets a capacity of 0 or 1 grow too.
        if (points.size() == points.capacity()) points.reserve(points.capacity() * 3 / 2 + 1);
        points.emplace_back(x, y);
        return true;
    }
    if (m_kind != PHYSICS_SHAPE_POLYGON) return false;
    // A ninth point is refused without an error, unlike a concave one.
    if (static_cast<int32_t>(points.size()) >= kMaxPolygonPoints) return false;
    points.emplace_back(x, y);
    if (!Convex(points)) {
        Code_RaiseError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        return false;
    }
    return true;
}

bool CPhysicsFixture::PrepareShape(int32_t instanceObject) {
    // Starting from empty lists lets a definition be prepared and bound repeatedly without listing
    // its parts twice.
    m_parts.clear();
    m_chain.clear();
    switch (m_kind) {
    case PHYSICS_SHAPE_NONE:
        // Succeeds with no parts, so a caller must also look at whether Parts() is empty.
        return true;
    case PHYSICS_SHAPE_CIRCLE:
        m_parts.push_back(&m_circle);
        return true;
    case PHYSICS_SHAPE_EDGE:
        m_parts.push_back(&m_edge);
        return true;
    case PHYSICS_SHAPE_POLYGON:
        if (m_polygonFromPoints || !points.empty()) {
            if (points.size() < 3) {
                Code_RaiseError("Too few vertices in polygon shape fixture for %s", Object_GetName(instanceObject));
                return false;
            }
            // A point refused as concave stayed listed: the list is checked again before it is used.
            if (!Convex(points)) {
                Code_RaiseError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
            // Set asserts on points it cannot use, so this check has to pass first.
            if (!Physics_CheckPolygonPoints(points.data(), static_cast<int32_t>(points.size()))) return false;
            m_polygon.Set(points.data(), static_cast<int32>(points.size()));
        }
        m_parts.push_back(&m_polygon);
        return true;
    case PHYSICS_SHAPE_CHAIN: {
        const size_t n = points.size();
        // This also keeps n - 1 below from wrapping around on an empty list.
        if (closedChain ? !Physics_Check(n >= 3, L"count >= 3") : !Physics_Check(n >= 2, L"count >= 2"))
            return false;
        // Four points make 4 links when closed, the last running from point 3 back to 0, and 3
        // when open.
        const size_t links = closedChain ? n : n - 1;
        for (size_t i = 0; i < links; ++i)
            if (!Physics_Check(b2DistanceSquared(points[i], points[(i + 1) % n]) > b2_linearSlop * b2_linearSlop,
                               L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
                return false;
        // Sized in full before any address is taken: growing the vector inside the loop would
        // leave earlier parts dangling.
        m_chain.resize(links);
        for (size_t i = 0; i < links; ++i) {
            m_chain[i].SetTwoSided(points[i], points[(i + 1) % n]);
            m_parts.push_back(&m_chain[i]);
        }
        return true;
    }
    }
    return false;
}

void PhysicsShape_Translate(b2Shape* shape, const b2Vec2& by) {
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        static_cast<b2CircleShape*>(shape)->m_p += by;
        break;
    case b2Shape::e_edge: {
        auto* edge = static_cast<b2EdgeShape*>(shape);
        // Vertices 1 and 2 are the edge itself; 0 and 3 are the neighbours used for smooth
        // collision and must keep their place relative to it.
        edge->m_vertex0 += by;
        edge->m_vertex1 += by;
        edge->m_vertex2 += by;
        edge->m_vertex3 += by;
        break;
    }
    case b2Shape::e_polygon: {
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        for (int32 i = 0; i < polygon->m_count; ++i)
            polygon->m_vertices[i] += by;
        // The stored centroid has to follow the vertices; the normals are directions and stay as
        // they are.
        polygon->m_centroid += by;
        break;
    }
    case b2Shape::e_chain: {
        auto* chain = static_cast<b2ChainShape*>(shape);
        for (int32 i = 0; i < chain->m_count; ++i)
            chain->m_vertices[i] += by;
        chain->m_prevVertex += by;
        chain->m_nextVertex += by;
        break;
    }
    default:
        break;
    }
}
