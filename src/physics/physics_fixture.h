// CPhysicsFixture: a fixture definition, the template that scripts build with physics_fixture_create
// and the fixture-setting built-ins and bind to instances. Binding copies it into library fixtures;
// the definition stays usable until deleted. Definitions live in one process-wide table by id; ids
// come from a counter that starts at 1 and is never reset. Values are in metres. Main thread only.
#pragma once

#include "base/numbers/counters.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class CInstance;
class CPhysicsWorld;

enum PhysicsShapeKind : int32_t {
    PHYSICS_SHAPE_NONE = -1,
    PHYSICS_SHAPE_CIRCLE = 0,
    PHYSICS_SHAPE_EDGE = 1,
    PHYSICS_SHAPE_POLYGON = 2,
    PHYSICS_SHAPE_CHAIN = 3,
};

class CPhysicsFixture {
  public:
    // A new definition with the next id (from 1; past INT32_MAX from 1 again, passing over the ids of
    // the table), entered in the table; null (nothing made) when the table has no room for the entry.
    [[nodiscard]] static CPhysicsFixture* Create();
    // The counter of definition ids (tests set it).
    static CIdCounter& Ids();
    static CPhysicsFixture* Find(int32_t id);
    // Removes and frees the definition; false when no definition has that id.
    static bool Delete(int32_t id);
    // Frees every definition (process exit); the id counter keeps counting.
    static void DeleteAll();

    // Each replaces the shape and frees the points; polygon and chain start an empty point list. Memory
    // refused for the new list raises (or throws std::bad_alloc) with the fixture as it was.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    // True when the point was taken: a polygon holds up to 8 points, convex and clockwise (a point
    // that breaks that raises the concave error and stays listed); a chain takes any number. Without
    // a shape: the "called without shape" error.
    bool AddPoint(float x, float y);
    // Checks the collected points against the library's preconditions and gives them to the shape (the
    // chain's become two-sided edge shapes, which Parts() lists); false (after the error) when the shape cannot be made.
    // instanceObject names the object in the too-few-vertices error.
    [[nodiscard]] bool PrepareShape(int32_t instanceObject);
    // The library shapes a binding creates: one, or one edge per chain link. Valid after PrepareShape.
    const std::vector<const b2Shape*>& Parts() const { return m_parts; }
    PhysicsShapeKind Kind() const { return m_kind; }
    int32_t PointCount() const { return static_cast<int32_t>(points.size()); }

    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    bool kinematic = false;
    bool closedChain = false;
    int32_t id = 0;
    float friction = 0.2f;
    float restitution = 0;
    float density = 0;
    bool sensor = false;
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
    std::vector<b2Vec2> points;

  private:
    // The kind, with start as its point list; the list is made before anything changes.
    void ResetShape(PhysicsShapeKind kind, std::initializer_list<b2Vec2> start = {});

    PhysicsShapeKind m_kind = PHYSICS_SHAPE_NONE;
    bool m_polygonFromPoints = false; // a polygon of collected points, not a box
    b2CircleShape m_circle;
    b2EdgeShape m_edge;
    b2PolygonShape m_polygon;
    std::vector<b2EdgeShape> m_chain;
    std::vector<const b2Shape*> m_parts;
};

// Moves a shape by a vector: a circle's centre, an edge's end points, a polygon's vertices.
void PhysicsShape_Translate(b2Shape* shape, const b2Vec2& by);

// Binds the definition to the instance in the world: fixtures on its body (the body made first when
// the instance has no physics object). Offset in pixels; with bodyOffset the body is placed so that
// the instance's origin sits at the offset (bodies built from object settings). The new fixture id,
// or -1 (after the error) when the definition has no usable shape.
int32_t Physics_BindFixture(CPhysicsWorld* world, CPhysicsFixture* definition, CInstance* instance, float offsetX,
                            float offsetY, bool bodyOffset);
// The body of an instance whose object uses physics, from the object's settings, in the room's world
// (nothing without a world, a sprite, or with physics off).
void Physics_CreateBody(CInstance* instance, CPhysicsWorld* world);
