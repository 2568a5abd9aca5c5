// The rules physics particles keep at rest (the integrity check's family "physics particles"): a
// system's parallel arrays have one length; the count of marked particles is the number marked; every
// group's range [first, last) lies within the particles and no two groups share a particle; the world's
// group table names each group of the system exactly once and no other.
#pragma once

#include "physics/particles/particle_system.h"

#include <cstdint>
#include <vector>

class IntegrityReport;

// Reports under id each rule that the figures of a system, with the world's group table slots, break.
void PhysicsParticles_CheckFigures(IntegrityReport& report, int64_t id, const ParticleSystemFigures& figures,
                                   const std::vector<CParticleGroup*>& slots);
// The family's checker: the particle system of the current room's world, reported under id 0.
void PhysicsParticles_CheckIntegrity(IntegrityReport& report);
