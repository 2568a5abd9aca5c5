// The world's particle functions: conversions between room units and metres, the group definition
// being assembled, the group table and particle data into buffers.
#include "io/buffer/buffer.h"
#include "physics/physics_check.h"
#include "physics/physics_world.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cmath>

namespace {

// Matches Box2D's default limit on the vertices of one polygon; points past the eighth are dropped
// without an error.
constexpr int32_t kMaxPolygonPoints = 8;

ParticleColour ColourOf(uint32_t colour, float alpha) {
    const float scaled = std::isfinite(alpha) ? alpha * 255.0f : 0.0f;
    const uint8_t byte = scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
    return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
            static_cast<uint8_t>((colour >> 16) & 0xFF), byte};
}

// Takes every kind of field as a double, which holds any 32-bit integer exactly, so flags and
// packed colours lose no bits on the way.
void WriteNumber(IBuffer* buffer, int32_t type, double value) {
    RValue number{};
    RValue_SetReal(&number, value);
    // hazards: no-script: a number encodes without script code.
    buffer->Write(type, &number);
}

} // namespace

// The returned index is not a lasting handle: once a particle with a lower index is removed at a
// step, this one moves down.
int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour,
                                      float alpha, int32_t category) {
    ParticleDef def;
    def.flags = flags;
    def.position.Set(x * scale, y * scale);
    def.velocity.Set(vx * scale, vy * scale);
    def.colour = ColourOf(colour, alpha);
    def.userData = category;
    return particles.CreateParticle(def);
}

// The particle is only marked, so until the next step it still counts and is still written by
// WriteParticleData.
void CPhysicsWorld::DeleteParticle(int32_t index) {
    particles.DestroyParticle(index);
}

// Only fills in the definition; the shape and its points are left as they are, so a shape set
// earlier still applies.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, uint32_t colour, float alpha, float strength,
                                       int32_t category) {
    ParticleGroupDef& def = particleGroupDef;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position.Set(x * scale, y * scale);
    // Degrees become radians with the sign flipped: 90 is stored as about -1.571.
    def.angle = -angle * kPhysicsPi / 180.0f;
    def.linearVelocity.Set(vx * scale, vy * scale);
    def.angularVelocity = angularVelocity * kPhysicsPi / 180.0f;
    def.colour = ColourOf(colour, alpha);
    def.strength = strength;
    def.destroyAutomatically = true;
    def.userData = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius) {
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = std::fabs(radius * scale);
    particleGroupShape = std::move(circle);
    particleGroupPoints.clear();
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
    auto box = std::make_unique<b2PolygonShape>();
    // A zero half size stands for one room unit, applied before the scale: with a scale of 0.1 it
    // becomes 0.1 metres.
    box->SetAsBox((halfWidth == 0.0f ? 1.0f : halfWidth) * scale, (halfHeight == 0.0f ? 1.0f : halfHeight) * scale);
    // A box is a polygon of four vertices: points added later join them.
    particleGroupPoints.assign(box->m_vertices, box->m_vertices + box->m_count);
    // The vertices have to be copied before this move, which leaves box null.
    particleGroupShape = std::move(box);
}

// The new shape has no vertices. The points gather in their own list, and EndParticleGroup builds
// the polygon from them.
void CPhysicsWorld::SetParticleGroupPolygon() {
    particleGroupShape = std::make_unique<b2PolygonShape>();
    particleGroupPoints.clear();
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
    // Points count only after a box or polygon has been set; with a circle or no shape they are
    // ignored.
    if (particleGroupShape == nullptr || particleGroupShape->GetType() != b2Shape::e_polygon) return;
    if (static_cast<int32_t>(particleGroupPoints.size()) >= kMaxPolygonPoints) return;
    particleGroupPoints.emplace_back(x * scale, y * scale);
}

// Returns the new group's id, or -1 when the polygon is refused. Definition, shape and points are
// kept, so another call makes a second group from the same settings.
int32_t CPhysicsWorld::EndParticleGroup() {
    // The group's id is had before the group is made, so that a refusal keeps no group without one.
    const auto make = [this](const b2Shape& shape) {
        const int32_t id = FreeParticleGroupSlot();
        particleGroups[static_cast<size_t>(id)] = particles.CreateGroup(particleGroupDef, shape);
        return id;
    };
    if (particleGroupShape == nullptr) {
        // No shape: a group without particles.
        b2CircleShape nothing;
        // The bounds of this circle span nothing, less than one lattice step, so CreateGroup
        // leaves the group empty, yet it still gets an id.
        nothing.m_radius = 0.0f;
        return make(nothing);
    }
    auto* polygon = particleGroupShape->GetType() == b2Shape::e_polygon
                        ? static_cast<b2PolygonShape*>(particleGroupShape.get())
                        : nullptr;
    // A box comes this way too, because its four vertices are in the list. The finished polygon is
    // a local one, so the stored shape stays unfinished and can take more points.
    if (polygon != nullptr && !particleGroupPoints.empty()) {
        const int32_t n = static_cast<int32_t>(particleGroupPoints.size());
        if (!Physics_CheckPolygonPoints(particleGroupPoints.data(), n)) return -1;
        b2PolygonShape completed;
        completed.Set(particleGroupPoints.data(), n);
        return make(completed);
    }
    // A polygon to which no point was added. The failed condition is reported as the library words
    // it.
    if (polygon != nullptr && polygon->m_count == 0) {
        Physics_Check(false, L"3 <= count && count <= b2_maxPolygonVertices");
        return -1;
    }
    return make(*particleGroupShape);
}

void CPhysicsWorld::JoinParticleGroups(int32_t to, int32_t from) {
    CParticleGroup* target = ParticleGroup(to);
    CParticleGroup* source = ParticleGroup(from);
    // The same group twice must stop here: JoinGroups would do nothing, but the line after it
    // would empty the slot of a group that still exists.
    if (target == nullptr || source == nullptr || target == source) return;
    particles.JoinGroups(target, source);
    // JoinGroups has deleted the source, so its id must stop leading to it; the joined group keeps
    // the id in to.
    particleGroups[from] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t id) {
    CParticleGroup* group = ParticleGroup(id);
    if (group == nullptr) return;
    particles.DestroyGroup(group);
    // The group is gone at once, although its particles stay marked in the arrays until the next
    // step.
    particleGroups[id] = nullptr;
}

// The sizes are halves measured from the centre: 10 and 5 cover an area of 20 by 10 room units.
void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    b2PolygonShape box;
    box.SetAsBox(halfWidth * scale, halfHeight * scale);
    particles.DestroyInShape(box, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = radius * scale;
    particles.DestroyInShape(circle, b2Transform(b2Vec2(x * scale, y * scale), b2Rot(0)));
}

// points holds x and y in turn and count is the number of points, so a count of 3 reads six
// floats.
void CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t count) {
    const int32_t n = std::max(0, std::min(count, kMaxPolygonPoints));
    std::vector<b2Vec2> vertices;
    for (int32_t i = 0; i < n; ++i)
        vertices.emplace_back(points[2 * i] * scale, points[2 * i + 1] * scale);
    // The check has to come before Set, which asserts on points it cannot use.
    if (!Physics_CheckPolygonPoints(vertices.data(), n)) return;
    b2PolygonShape polygon;
    polygon.Set(vertices.data(), n);
    // The vertices are already room positions turned into metres, so the shape is placed without
    // shift or turn.
    particles.DestroyInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void CPhysicsWorld::SetParticleFlagsByCategory(int32_t category, uint32_t flags) {
    // Category 0 selects all particles, so those whose own category is 0 cannot be picked out
    // alone.
    for (int32_t i = 0; i < particles.Count(); ++i)
        if (category == 0 || particles.UserData()[i] == category) particles.SetFlags(i, flags);
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
    // SetFlags indexes its array unchecked, so the range is tested here.
    if (index >= 0 && index < particles.Count()) particles.SetFlags(index, flags);
}

// Writes one record per particle of [first, end), its fields in the order of the bits in what: 3
// gives flags, x, y, then the next particle's flags.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t what, int32_t first, int32_t end) {
    const int32_t count = particles.Count();
    // A bad range writes nothing at all rather than being cut to fit; first must be an existing
    // particle even when the range is empty.
    if (!(first >= 0 && first < count && first <= end && end <= count)) return;
    const int32_t position = buffer->position;
    const float pixels = 1.0f / scale;
    for (int32_t i = first; i < end; ++i) {
        if (what & 1) WriteNumber(buffer, buffer_u32, particles.Flags()[i]);
        if (what & 2) {
            WriteNumber(buffer, buffer_f32, particles.Positions()[i].x * pixels);
            WriteNumber(buffer, buffer_f32, particles.Positions()[i].y * pixels);
        }
        if (what & 4) {
            WriteNumber(buffer, buffer_f32, particles.Velocities()[i].x * pixels);
            WriteNumber(buffer, buffer_f32, particles.Velocities()[i].y * pixels);
        }
        if (what & 8) {
            const ParticleColour& c = particles.Colours()[i];
            // Alpha is widened to unsigned before the shift, as 255 shifted by 24 would overflow
            // an int. Blue ends up in the lowest byte, so opaque red, given as 0x0000FF, is
            // written as 0xFFFF0000.
            WriteNumber(buffer, buffer_u32,
                        static_cast<double>(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                            static_cast<uint32_t>(c.g) << 8 | c.b));
        }
        if (what & 16) WriteNumber(buffer, buffer_s32, particles.UserData()[i]);
    }
    // Puts the buffer back where it stood, so the caller can read the data from its start.
    buffer->position = position;
}
