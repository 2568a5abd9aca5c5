#include "physics/particles/particle_system.h"

#include "base/numbers/math_util.h"
#include "runtime/conversions/value_convert.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

constexpr float kLatticeSpacing = 0.75f; // of a particle diameter
constexpr float kPressureStiffness = 0.5f; // share of an overlap undone per step

// The closest fixture (not a sensor) on a segment, as the ray cast reports it.
class ClosestHit : public b2RayCastCallback {
  public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        if (fixture->IsSensor()) return -1.0f;
        hit = true;
        this->point = point;
        this->normal = normal;
        return fraction;
    }
    bool hit = false;
    b2Vec2 point{0, 0};
    b2Vec2 normal{0, 0};
};

// Whether the library can cast a ray between the points: it asserts that the ray's squared length, as
// it computes it, is above 0, which points that differ by less than their own precision fail. A ray
// from or to a place that is not finite finds nothing a particle could stop at.
bool Castable(const b2Vec2& from, const b2Vec2& to) {
    return from.IsValid() && to.IsValid() && (to - from).LengthSquared() > 0.0f;
}

} // namespace

CParticleSystem::~CParticleSystem() {
    for (CParticleGroup* group : m_groups)
        delete group;
}

float CParticleSystem::ParticleMass() const {
    const float spacing = kLatticeSpacing * 2.0f * radius;
    return density * spacing * spacing;
}

namespace {

// Room for one more item, grown as push_back grows it: reserved for every parallel array before the
// first of them takes its item, so that a refusal leaves them all in step.
template <typename T> void RoomForOne(std::vector<T>& items) {
    if (items.size() == items.capacity()) items.reserve(std::max<size_t>(16, items.size() * 2));
}

} // namespace

int32_t CParticleSystem::Append(const ParticleDef& def) {
    if (maxCount > 0 && Count() >= maxCount) return -1;
    RoomForOne(m_positions);
    RoomForOne(m_velocities);
    RoomForOne(m_colours);
    RoomForOne(m_flags);
    RoomForOne(m_userData);
    RoomForOne(m_marked);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back(def.colour);
    m_flags.push_back(def.flags);
    m_userData.push_back(def.userData);
    m_marked.push_back(0);
    return Count() - 1;
}

int32_t CParticleSystem::CreateParticle(const ParticleDef& def) {
    return Append(def);
}

void CParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= Count() || m_marked[index]) return;
    m_marked[index] = 1;
    ++m_markedCount;
}

CParticleGroup* CParticleSystem::CreateGroup(const ParticleGroupDef& def, const b2Shape& shape) {
    // Made aside, with the list's room for it, and listed once filled: a refusal while it is filled
    // takes its particles back out and keeps nothing.
    auto group = std::make_unique<CParticleGroup>();
    group->first = group->last = Count();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->position = def.position;
    group->angle = def.angle;
    group->userData = def.userData;
    group->destroyAutomatically = def.destroyAutomatically;
    RoomForOne(m_groups);
    try {
        Fill(*group, def, shape);
    } catch (...) {
        Truncate(group->first);
        throw;
    }
    m_groups.push_back(group.get());
    return group.release();
}

void CParticleSystem::Truncate(int32_t count) {
    const auto size = static_cast<size_t>(count);
    m_positions.resize(size);
    m_velocities.resize(size);
    m_colours.resize(size);
    m_flags.resize(size);
    m_userData.resize(size);
    m_marked.resize(size);
}

void CParticleSystem::Fill(CParticleGroup& group, const ParticleGroupDef& def, const b2Shape& shape) {
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    const b2Transform placed(def.position, b2Rot(def.angle));
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    const float spacing = kLatticeSpacing * 2.0f * radius;
    if (!std::isfinite(spacing) || spacing <= 0.0f) return;
    // Whole row and column counts, so that no coordinate has to grow by a step smaller than its own
    // precision, and a bounded lattice.
    const float left = std::floor(box.lowerBound.x / spacing) * spacing;
    const float bottom = std::floor(box.lowerBound.y / spacing) * spacing;
    const double columns = std::ceil((static_cast<double>(box.upperBound.x) - left) / spacing);
    const double rows = std::ceil((static_cast<double>(box.upperBound.y) - bottom) / spacing);
    // A side that spans no lattice step makes no lattice, however long the other is.
    if (!(columns >= 1.0 && rows >= 1.0 && columns * rows <= kMaxGroupLattice)) return;
    const int32_t rowCount = Double_ToInt32(rows), columnCount = Double_ToInt32(columns);
    for (int32_t row = 0; row < rowCount; ++row) {
        const float y = bottom + static_cast<float>(row) * spacing;
        if (y >= box.upperBound.y) break;
        for (int32_t column = 0; column < columnCount; ++column) {
            const float x = left + static_cast<float>(column) * spacing;
            if (x >= box.upperBound.x) break;
            const b2Vec2 local(x, y);
            if (!shape.TestPoint(identity, local)) continue;
            ParticleDef particle;
            particle.flags = def.flags;
            particle.position = b2Mul(placed, local);
            particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
            particle.colour = def.colour;
            particle.userData = def.userData;
            if (Append(particle) < 0) return;
            group.last = Count();
        }
    }
}

void CParticleSystem::Rotate(int32_t begin, int32_t middle, int32_t end) {
    if (begin >= middle || middle >= end) return;
    std::rotate(m_positions.begin() + begin, m_positions.begin() + middle, m_positions.begin() + end);
    std::rotate(m_velocities.begin() + begin, m_velocities.begin() + middle, m_velocities.begin() + end);
    std::rotate(m_colours.begin() + begin, m_colours.begin() + middle, m_colours.begin() + end);
    std::rotate(m_flags.begin() + begin, m_flags.begin() + middle, m_flags.begin() + end);
    std::rotate(m_userData.begin() + begin, m_userData.begin() + middle, m_userData.begin() + end);
    std::rotate(m_marked.begin() + begin, m_marked.begin() + middle, m_marked.begin() + end);
    // Index i in [begin, middle) moves to i + (end - middle); in [middle, end) to i - (middle - begin).
    for (CParticleGroup* group : m_groups) {
        if (group->first >= begin && group->last <= middle && group->last > group->first) {
            group->first += end - middle;
            group->last += end - middle;
        } else if (group->first >= middle && group->last <= end && group->last > group->first) {
            group->first -= middle - begin;
            group->last -= middle - begin;
        }
    }
}

void CParticleSystem::JoinGroups(CParticleGroup* to, CParticleGroup* from) {
    if (to == from) return;
    const int32_t moved = from->last - from->first;
    if (to->first == to->last) {
        // An empty group's place means nothing: it takes over from's range.
        to->first = from->first;
        to->last = from->last;
    } else if (moved == 0) {
        // Nothing to move.
    } else if (from->first >= to->last) {
        // Bring from's block down to just after to's range.
        Rotate(to->last, from->first, from->last);
        to->last += moved;
    } else {
        // Bring from's block up to just before to's range.
        Rotate(from->first, from->last, to->first);
        to->first -= moved;
    }
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), from));
    delete from;
}

void CParticleSystem::DestroyGroup(CParticleGroup* group) {
    for (int32_t i = group->first; i < group->last; ++i)
        DestroyParticle(i);
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
    delete group;
}

void CParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& transform) {
    for (int32_t i = 0; i < Count(); ++i)
        if (shape.TestPoint(transform, m_positions[i])) DestroyParticle(i);
}

ParticleGroupStats CParticleSystem::GroupStats(const CParticleGroup* group) const {
    ParticleGroupStats stats;
    const int32_t count = group->last - group->first;
    if (count <= 0) return stats;
    const float m = ParticleMass();
    for (int32_t i = group->first; i < group->last; ++i) {
        stats.centre += m_positions[i];
        stats.velocity += m_velocities[i];
    }
    stats.centre *= 1.0f / static_cast<float>(count);
    stats.velocity *= 1.0f / static_cast<float>(count);
    stats.mass = m * static_cast<float>(count);
    float angular = 0;
    for (int32_t i = group->first; i < group->last; ++i) {
        const b2Vec2 p = m_positions[i] - stats.centre;
        stats.inertia += m * b2Dot(p, p);
        angular += m * b2Cross(p, m_velocities[i] - stats.velocity);
    }
    stats.angularVelocity = stats.inertia > 0.0f ? angular / stats.inertia : 0.0f;
    return stats;
}

void CParticleSystem::Compact() {
    if (m_markedCount == 0) return;
    std::vector<int32_t> removedBefore(m_positions.size() + 1, 0);
    int32_t kept = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        removedBefore[i] = i - kept;
        if (m_marked[i]) continue;
        m_positions[kept] = m_positions[i];
        m_velocities[kept] = m_velocities[i];
        m_colours[kept] = m_colours[i];
        m_flags[kept] = m_flags[i];
        m_userData[kept] = m_userData[i];
        m_marked[kept] = 0;
        ++kept;
    }
    removedBefore[Count()] = Count() - kept;
    for (CParticleGroup* group : m_groups) {
        group->first -= removedBefore[group->first];
        group->last -= removedBefore[group->last];
    }
    m_positions.resize(kept);
    m_velocities.resize(kept);
    m_colours.resize(kept);
    m_flags.resize(kept);
    m_userData.resize(kept);
    m_marked.resize(kept);
    m_markedCount = 0;
}

void CParticleSystem::ApplyPressure() {
    const float diameter = 2.0f * radius;
    if (!std::isfinite(diameter) || !(diameter > 0.0f)) return;
    // Cells far out are held to a range whose neighbours still have numbers; a particle that is
    // nowhere (not finite) pushes and is pushed by nothing.
    constexpr int64_t kCellLimit = int64_t{1} << 40;
    auto cell = [&](float v) {
        return std::clamp(Math_DoubleToInt64(std::floor(double{v} / diameter)), -kCellLimit, kCellLimit);
    };
    auto key = [](int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFF); };
    auto placed = [&](int32_t i) { return std::isfinite(m_predicted[i].x) && std::isfinite(m_predicted[i].y); };
    std::unordered_map<int64_t, std::vector<int32_t>> grid;
    for (int32_t i = 0; i < Count(); ++i)
        if (placed(i)) grid[key(cell(m_predicted[i].x), cell(m_predicted[i].y))].push_back(i);
    for (int32_t i = 0; i < Count(); ++i) {
        if (!placed(i)) continue;
        const int64_t cx = cell(m_predicted[i].x), cy = cell(m_predicted[i].y);
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                auto found = grid.find(key(cx + dx, cy + dy));
                if (found == grid.end()) continue;
                for (int32_t j : found->second) {
                    if (j <= i) continue;
                    b2Vec2 d = m_predicted[j] - m_predicted[i];
                    const float distance = d.Length();
                    if (distance >= diameter) continue;
                    d = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(0, 1);
                    const b2Vec2 push = (0.5f * kPressureStiffness * (diameter - distance)) * d;
                    m_predicted[i] -= push;
                    m_predicted[j] += push;
                }
            }
        }
    }
}

void CParticleSystem::Collide(b2World* world) {
    for (int32_t i = 0; i < Count(); ++i) {
        const b2Vec2 from = m_positions[i];
        const b2Vec2 to = m_predicted[i];
        if (world == nullptr || b2DistanceSquared(from, to) <= b2_epsilon * b2_epsilon || !Castable(from, to))
            continue;
        ClosestHit hit;
        world->RayCast(&hit, from, to);
        if (!hit.hit) continue;
        // Stop at the surface, keeping only the motion along it.
        const b2Vec2 rest = to - hit.point;
        const b2Vec2 along = rest - b2Dot(rest, hit.normal) * hit.normal;
        const b2Vec2 surface = hit.point + b2_linearSlop * hit.normal;
        m_predicted[i] = surface + along;
        if (along.LengthSquared() <= b2_epsilon * b2_epsilon || !Castable(surface, m_predicted[i])) continue;
        ClosestHit slide;
        world->RayCast(&slide, surface, m_predicted[i]);
        if (slide.hit) m_predicted[i] = slide.point + b2_linearSlop * slide.normal;
    }
}

void CParticleSystem::Step(float dt, b2World* world) {
    Compact();
    if (Count() == 0 || dt <= 0.0f) return;
    const b2Vec2 gravity = world != nullptr ? gravityScale * world->GetGravity() : b2Vec2(0, 0);
    const float keep = 1.0f / (1.0f + dt * damping);
    m_predicted.resize(m_positions.size());
    for (int32_t i = 0; i < Count(); ++i) {
        m_velocities[i] = keep * (m_velocities[i] + dt * gravity);
        m_predicted[i] = m_positions[i] + dt * m_velocities[i];
    }
    ApplyPressure();
    Collide(world);
    // The velocity is what the particle really moved.
    const float inverse = 1.0f / dt;
    for (int32_t i = 0; i < Count(); ++i) {
        m_velocities[i] = inverse * (m_predicted[i] - m_positions[i]);
        m_positions[i] = m_predicted[i];
    }
}
