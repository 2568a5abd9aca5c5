// Binding fixture definitions to instances, and the bodies built from objects' physics settings.
#include "base/console/console.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "physics/physics_check.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite_table.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

b2Vec2 Rotated(const b2Vec2& v, float angle) {
    if (v.x == 0.0f && v.y == 0.0f) return v;
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(v.x * c - v.y * s, v.y * c + v.x * s);
}

// A shape of a definition moved by a shift, as one library fixture takes it.
class MovedShape {
  public:
    MovedShape(const b2Shape& shape, const b2Vec2& shift) : m_type(shape.GetType()) {
        switch (m_type) {
        case b2Shape::e_circle: m_circle = static_cast<const b2CircleShape&>(shape); break;
        case b2Shape::e_edge: m_edge = static_cast<const b2EdgeShape&>(shape); break;
        default: m_polygon = static_cast<const b2PolygonShape&>(shape); break;
        }
        PhysicsShape_Translate(&Get(), shift);
    }
    b2Shape& Get() {
        return m_type == b2Shape::e_circle ? static_cast<b2Shape&>(m_circle)
               : m_type == b2Shape::e_edge ? static_cast<b2Shape&>(m_edge)
                                           : static_cast<b2Shape&>(m_polygon);
    }

  private:
    b2Shape::Type m_type;
    b2CircleShape m_circle;
    b2EdgeShape m_edge;
    b2PolygonShape m_polygon;
};

// One library fixture of a moved shape, with the definition's material and filter.
b2Fixture* CreatePart(b2Body* body, const CPhysicsFixture& definition, b2Shape& shape, uintptr_t filter) {
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = definition.friction;
    def.restitution = definition.restitution;
    def.density = definition.density;
    def.isSensor = definition.sensor;
    def.filter.groupIndex = definition.groupIndex;
    def.userData.pointer = filter;
    return body->CreateFixture(&def);
}

// The library's conditions on a body definition that an instance or a definition can break.
// The instance's place is any script number: a body far out is held to the bound of its shapes.
bool BodyDefinitionValid(const b2BodyDef& def) {
    return Physics_Check(def.position.IsValid(), L"bd->position.IsValid()") && Physics_CheckPosition(def.position) &&
           Physics_CheckAngle(def.angle) && Physics_CheckAngularDamping(def.angularDamping) &&
           Physics_CheckLinearDamping(def.linearDamping);
}

// The moved shapes, each one a shape the library takes, and a body whose mass the library can reset
// once they join it: a dynamic body resets its mass from all its fixtures whenever one with density is
// added, its density changes or one is removed, so a fixture it could not count is refused here, even
// one that adds no mass now. The shapes of a chain add none, so the body with all of them is the body
// after each one.
bool PartsUsable(std::vector<MovedShape>& shapes, const CPhysicsFixture& definition, const b2Body* existing,
                 b2BodyType kind) {
    for (MovedShape& shape : shapes)
        if (!Physics_CheckShape(shape.Get())) return false;
    std::vector<PhysicsMassPart> parts;
    for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape)
        parts.push_back({&shape->Get(), definition.density});
    if (existing != nullptr)
        for (const PhysicsMassPart& part : Physics_MassParts(*existing))
            parts.push_back(part);
    return Physics_CheckMassReset(kind, existing != nullptr && existing->IsFixedRotation(), parts);
}

// The library fixtures of the shapes, into a listed part list with room for them all.
void CreateParts(b2Body* body, const CPhysicsFixture& definition, std::vector<MovedShape>& shapes, uintptr_t filter,
                 PhysicsFixtureParts* parts) {
    for (MovedShape& shape : shapes)
        parts->push_back(CreatePart(body, definition, shape.Get(), filter));
}

} // namespace

int32_t Physics_BindFixture(CPhysicsWorld* world, CPhysicsFixture* definition, CInstance* instance, float offsetX,
                            float offsetY, bool bodyOffset) {
    const char* name = Object_GetName(instance->object_index);
    if (!definition->PrepareShape(instance->object_index)) return -1;
    if (definition->Parts().empty()) {
        Code_RaiseError("No fixture shape data present for %s\n", name);
        return -1;
    }
    b2World* library = world->World();
    if (!Physics_Check(!library->IsLocked(), L"IsLocked() == false")) return -1;
    const b2BodyType kind = definition->density > 0.0f ? b2_dynamicBody
                            : definition->kinematic    ? b2_kinematicBody
                                                       : b2_staticBody;
    CPhysicsObject* existing = Physics_ObjectOf(instance);
    const b2BodyType bodyKind = existing != nullptr && existing->body->GetFixtureList() != nullptr
                                    ? existing->body->GetType()
                                    : kind;
    const float s = world->scale;
    const float angle = 0.0f - instance->image_angle * kPhysicsPi / 180.0f; // +0 for an unturned instance
    const b2Vec2 shift = Rotated(b2Vec2(offsetX * s, offsetY * s), angle);
    b2BodyDef def;
    if (existing == nullptr) {
        const b2Vec2 origin = bodyOffset ? Rotated(b2Vec2(offsetX, offsetY), angle) : b2Vec2(0, 0);
        def.type = kind;
        def.position.Set((instance->x - origin.x) * s, (instance->y - origin.y) * s);
        def.angle = angle;
        def.linearDamping = definition->linearDamping;
        def.angularDamping = definition->angularDamping;
        def.allowSleep = true;
        def.awake = definition->awake;
        def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        if (!BodyDefinitionValid(def)) return -1;
    }
    // With the body offset the shapes stay where the definition has them; the body moves instead.
    const b2Vec2 partShift = existing == nullptr && bodyOffset ? b2Vec2(0, 0) : shift;
    std::vector<MovedShape> shapes;
    for (const b2Shape* shape : definition->Parts())
        shapes.emplace_back(*shape, partShift);
    if (!PartsUsable(shapes, *definition, existing != nullptr ? existing->body : nullptr, bodyKind)) return -1;
    bool overflow = false, taken = false;
    const int32_t slot = world->AssignCollisionCategory(instance->object_index, &overflow, &taken);
    const uintptr_t filter =
        slot >= 0 ? PhysicsFilter_Pack(world->categories[slot].category, world->categories[slot].mask) : 0;
    // The fixture is listed before its library fixtures are made, and a new body's record is made before
    // the body joins the instance: a refusal leaves no fixture or body that nothing lists.
    int32_t id;
    if (existing != nullptr) {
        PhysicsFixtureParts* parts = existing->ListFixture(shapes.size(), &id);
        if (parts == nullptr) return -1;
        if (existing->body->GetFixtureList() == nullptr) existing->body->SetType(kind);
        CreateParts(existing->body, *definition, shapes, filter, parts);
    } else {
        b2Body* body = library->CreateBody(&def);
        std::unique_ptr<CPhysicsObject> object;
        try {
            object = std::make_unique<CPhysicsObject>(world, body);
        } catch (...) {
            library->DestroyBody(body);
            throw;
        }
        PhysicsFixtureParts* parts = object->ListFixture(shapes.size(), &id);
        if (parts == nullptr) return -1; // the record destroys the body
        if (bodyOffset) {
            object->offsetX = offsetX;
            object->offsetY = offsetY;
        }
        object->previousX = body->GetPosition().x;
        object->previousY = body->GetPosition().y;
        object->categorySlot = slot;
        CreateParts(body, *definition, shapes, filter, parts);
        instance->physicsObject = object.release();
        world->RefreshFilters(!taken);
    }
    if (overflow)
        Code_RaiseError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                        "collision overheads where possible.",
                        name);
    return id;
}

void Physics_CreateBody(CInstance* instance, CPhysicsWorld* world) {
    const CObject* object = instance->object;
    if (world == nullptr || object == nullptr || !object->physicsEnabled || !Sprite_Exists(instance->sprite_index))
        return;
    if (object->physicsPointCount <= 0) {
        DebugConsole().Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    // A definition of the table, so its id names it in errors; it goes once bound or on an error.
    CPhysicsFixture* made = CPhysicsFixture::Create();
    if (made == nullptr) return; // no room in the table: the instance stays without a body
    CPhysicsFixture& definition = *made;
    const struct DefinitionRelease {
        int32_t id;
        ~DefinitionRelease() { CPhysicsFixture::Delete(id); }
    } release{definition.id};
    const float s = world->scale;
    const float sx = instance->image_xscale, sy = instance->image_yscale;
    const CObjectPhysicsPoint* points = object->physicsPoints;
    const int32_t count = object->physicsPointCount;
    float offsetX = 0, offsetY = 0;
    if (object->physicsShape == 0) {
        if (count < 2) {
            Code_RaiseError("Corrupt shape data for %s\n", object->name != nullptr ? object->name : "");
            return;
        }
        if (std::fabs(sx - sy) >= 0.0001f) {
            Code_RaiseError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                            object->name != nullptr ? object->name : "");
            return;
        }
        // A mirrored circle (both scales negative) is the same circle: its radius takes the size of the
        // scale, while the centre's offset keeps the sign.
        definition.SetCircleShape(s * points[1].x * std::fabs(sx));
        offsetX = -points[0].x * sx;
        offsetY = -points[0].y * sx;
    } else if (object->physicsShape == 1 || object->physicsShape == 2) {
        definition.SetPolygonShape();
        const bool mirrored = sx * sy < 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const CObjectPhysicsPoint& p = points[mirrored ? count - 1 - i : i];
            definition.AddPoint(s * p.x * sx, s * p.y * sy);
        }
    }
    definition.linearDamping = object->physicsLinearDamping;
    definition.angularDamping = object->physicsAngularDamping;
    definition.sensor = object->physicsSensor != 0;
    definition.groupIndex = static_cast<int16_t>(object->physicsGroup);
    definition.density = object->physicsDensity;
    definition.restitution = object->physicsRestitution;
    definition.friction = object->physicsFriction;
    definition.awake = object->physicsAwake != 0;
    if (object->physicsKinematic) definition.kinematic = true;
    Physics_BindFixture(world, &definition, instance, offsetX, offsetY, true);
}
