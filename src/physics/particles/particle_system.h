// CParticleSystem: the particles of one physics world. The library has none, so this is the engine's
// own system, stepped by the world after each library sub-step.
//
// Particles live in parallel arrays under contiguous indices 0 .. count - 1, at most the maximum count
// (0: no limit). A group owns the index range [first, last); single particles belong to no group.
// Deleting a particle only marks it: marked particles are removed at the start of the next step and
// the arrays compacted, every group's range shifting with it. Joining moves one group's particles next
// to the other's, so the joined range stays contiguous. Groups are filled from a shape on a lattice
// whose spacing is 0.75 particle diameters.
//
// A step applies the world's gravity times the gravity scale and the damping to the velocities, moves
// the particles to predicted positions, pushes apart neighbours closer than a diameter (a simple
// pressure; neighbours found through a grid of diameter-sized cells), stops the moves at the
// non-sensor fixtures of the world (a ray from the old to the new position; a particle that hits a
// fixture keeps only its motion along the surface; no ray is cast where the library could not cast
// it), and takes the velocity from the distance really
// moved. Particles do not push bodies. Particle flags, group flags and strength are stored and read back but change nothing.
// All values are in metres. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

struct CParticleGroup;

// The lengths of a system's parallel arrays (positions, velocities, colours, flags, categories, marks),
// the particles marked and the count the system keeps of them, and its groups.
struct ParticleSystemFigures {
    size_t lengths[6];
    int64_t marked;
    int32_t markedCount;
    const std::vector<CParticleGroup*>* groups;
};

struct ParticleColour {
    uint8_t r, g, b, a;
};

struct CParticleGroup {
    int32_t first = 0, last = 0; // the group's range [first, last)
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    b2Vec2 position{0, 0};
    float angle = 0;
    int32_t userData = 0;
    bool destroyAutomatically = true;
};

// What a new group is made of (the world's definition being assembled).
struct ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    ParticleColour colour{0, 0, 0, 0};
    float strength = 1.0f;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

struct ParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    ParticleColour colour{0, 0, 0, 0};
    int32_t userData = 0;
};

// Statistics of a group, computed from its particles.
struct ParticleGroupStats {
    float mass = 0, inertia = 0;
    b2Vec2 centre{0, 0}, velocity{0, 0};
    float angularVelocity = 0;
};

class CParticleSystem {
  public:
    CParticleSystem() = default;
    ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // A new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(const ParticleDef& def);
    // Marks the particle for removal at the next step; an index outside 0 .. count - 1 does nothing.
    void DestroyParticle(int32_t index);
    // A new group of the particles that fill the shape placed at the definition's position and angle
    // (as many as the maximum count allows; possibly none). The particles sit on a square lattice of
    // 0.75 diameters; a group is left empty when that spacing is not a number above 0, when the shape's
    // bounds span less than a step either way, or when the lattice over them would pass
    // kMaxGroupLattice points. A refusal on the way keeps neither the group nor any of its particles.
    [[nodiscard]] CParticleGroup* CreateGroup(const ParticleGroupDef& def, const b2Shape& shape);
    // Moves from's particles next to to's and gives them to to; from is deleted. Nothing when both
    // are the same group.
    void JoinGroups(CParticleGroup* to, CParticleGroup* from);
    // Marks the group's particles for removal and deletes the group.
    void DestroyGroup(CParticleGroup* group);
    // Marks every particle inside the shape placed by the transform.
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);
    int32_t GroupCount(const CParticleGroup* group) const { return group->last - group->first; }
    ParticleGroupStats GroupStats(const CParticleGroup* group) const;

    // Removes the marked particles, then advances the particles by dt seconds in the world.
    void Step(float dt, b2World* world);
    // Removes the marked particles (the first part of a step).
    void Compact();

    int32_t Count() const { return static_cast<int32_t>(m_positions.size()); }
    const b2Vec2* Positions() const { return m_positions.data(); }
    const b2Vec2* Velocities() const { return m_velocities.data(); }
    const ParticleColour* Colours() const { return m_colours.data(); }
    const uint32_t* Flags() const { return m_flags.data(); }
    const int32_t* UserData() const { return m_userData.data(); }
    void SetFlags(int32_t index, uint32_t flags) { m_flags[index] = flags; }
    bool IsMarked(int32_t index) const { return m_marked[index] != 0; }
    // The mass of one particle: density times the square of the lattice spacing.
    float ParticleMass() const;
    // What the integrity rules are checked on (particle_integrity.h).
    ParticleSystemFigures Figures() const;

    static constexpr double kMaxGroupLattice = 1 << 20;

    float radius = 1.0f;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;
    int32_t maxCount = 0;

  private:
    // One more particle in every parallel array, or none (a refusal leaves them in step); -1 at the
    // maximum count.
    [[nodiscard]] int32_t Append(const ParticleDef& def);
    // The lattice of the shape into the group's range, from the end of the arrays.
    void Fill(CParticleGroup& group, const ParticleGroupDef& def, const b2Shape& shape);
    // The particles from count on taken out (they belong to no group).
    void Truncate(int32_t count);
    // Rotates the index range [begin, end) so that the element at middle comes first, moving every
    // group range inside it with its particles.
    void Rotate(int32_t begin, int32_t middle, int32_t end);
    // Pushes the predicted positions of neighbours closer than a diameter apart.
    void ApplyPressure();
    // Stops the moves from the positions to the predicted ones at the fixtures.
    void Collide(b2World* world);

    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<ParticleColour> m_colours;
    std::vector<uint32_t> m_flags;
    std::vector<int32_t> m_userData;
    std::vector<uint8_t> m_marked;
    std::vector<b2Vec2> m_predicted; // positions at the end of the step being taken
    std::vector<CParticleGroup*> m_groups;
    int32_t m_markedCount = 0;
};
