/*
 * Compares a particle system's bookkeeping with itself and with the world's group table, reporting
 * mismatches and changing nothing. Figures gathers the array lengths and both mark counts,
 * PhysicsParticles_CheckFigures judges them, and PhysicsParticles_CheckIntegrity runs the two on
 * the current world. The figures point at the live group list, so they must be used before the
 * system changes.
 */
#include "physics/particles/particle_integrity.h"

#include "base/integrity/integrity_check.h"
#include "physics/physics_world.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

ParticleSystemFigures CParticleSystem::Figures() const {
    return {{m_positions.size(), m_velocities.size(), m_colours.size(), m_flags.size(), m_userData.size(),
             m_marked.size()},
            std::count_if(m_marked.begin(), m_marked.end(), [](uint8_t mark) { return mark != 0; }),
            m_markedCount,
            &m_groups};
}

void PhysicsParticles_CheckFigures(IntegrityReport& report, int64_t id, const ParticleSystemFigures& figures,
                                   const std::vector<CParticleGroup*>& slots) {
    const size_t count = figures.lengths[0];
    if (std::any_of(std::begin(figures.lengths), std::end(figures.lengths), [&](size_t n) { return n != count; }))
        report.Broken(id, "the particle arrays differ in length: %zu positions, %zu velocities, %zu colours, "
                          "%zu flags, %zu categories, %zu marks",
                      figures.lengths[0], figures.lengths[1], figures.lengths[2], figures.lengths[3],
                      figures.lengths[4], figures.lengths[5]);
    // Compact returns at once when the count is 0, so a count that is too low could leave marked
    // particles in place.
    if (figures.marked != figures.markedCount)
        report.Broken(id, "%lld particles are marked but the count says %d", static_cast<long long>(figures.marked),
                      figures.markedCount);
    std::unordered_map<const CParticleGroup*, int32_t> named; // group -> its slots in the table
    for (const CParticleGroup* group : slots)
        if (group != nullptr) ++named[group];
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const CParticleGroup* group : *figures.groups) {
        const auto found = named.find(group);
        const int32_t slotsNaming = found != named.end() ? found->second : 0;
        if (slotsNaming != 1) report.Broken(id, "a group of the system has %d slots in the world's group table", slotsNaming);
        // Erased once matched, so what remains at the end is unknown to the system. A group listed
        // twice by the system is reported with 0 slots the second time.
        if (found != named.end()) named.erase(found);
        // last is exclusive, so it may equal the particle count.
        if (group->first < 0 || group->first > group->last || static_cast<size_t>(group->last) > count) {
            report.Broken(id, "a group's range [%d, %d) lies outside the %zu particles", group->first, group->last,
                          count);
            // A broken range is kept out of the overlap test.
            continue;
        }
        // Empty groups hold no particles, so they cannot share one.
        if (group->last > group->first) ranges.emplace_back(group->first, group->last);
    }
    if (!named.empty())
        report.Broken(id, "the world's group table names %zu groups that the system does not hold", named.size());
    // Once sorted by start, comparing neighbours is enough to reveal an overlap: [0, 5) and [5, 9)
    // pass, [0, 5) and [4, 9) do not.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second)
            report.Broken(id, "the groups' ranges [%d, %d) and [%d, %d) share particles", ranges[i - 1].first,
                          ranges[i - 1].second, ranges[i].first, ranges[i].second);
}

void PhysicsParticles_CheckIntegrity(IntegrityReport& report) {
    if (const CPhysicsWorld* world = Physics_CurrentWorld())
        PhysicsParticles_CheckFigures(report, 0, world->particles.Figures(), world->particleGroups);
}
