/*
 * Walks every system's emitters, then the depth queue, and reports each broken rule without
 * changing a record. CheckEmitters returns the existing emitters of one system, and the sum is
 * held against the separately kept live count. A broken rule does not end the whole check, so one
 * run can report several.
 */
#include "gfx/particle/particle_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"

#include <unordered_set>

namespace {

// The emitters of system s; answers how many of them exist.
int32_t CheckEmitters(IntegrityReport& report, int32_t s, const ParticleSystem& system) {
    // A count of 0 needs a null array and a positive count needs an array; a negative count always
    // fails. The array is not walked after that, so its emitters are also missing from the total.
    if (system.emitterCount < 0 || (system.emitterCount > 0) != (system.emitters != nullptr)) {
        report.Broken(s, "the system counts %d emitters without an array for them", system.emitterCount);
        return 0;
    }
    int32_t existing = 0;
    for (int32_t e = 0; e < system.emitterCount; ++e) {
        const ParticleEmitter* emitter = system.emitters[e];
        if (emitter == nullptr) {
            report.Broken(s, "emitter slot %d holds no emitter", e);
            continue;
        }
        // Counted before the remaining tests, so an emitter with bad arrays still enters the
        // total.
        if (emitter->exists) ++existing;
        if (emitter->count < 0 || emitter->count > emitter->capacity)
            report.Broken(s, "emitter %d holds %d particles in room for %d", e, emitter->count, emitter->capacity);
        // Capacity 0 requires both arrays to be null, any larger capacity requires both to be
        // present.
        const bool room = emitter->capacity > 0;
        if (room != (emitter->particles != nullptr) || room != (emitter->headings != nullptr))
            report.Broken(s, "emitter %d has room for %d particles, its records %s and its headings %s", e,
                          emitter->capacity, emitter->particles != nullptr ? "present" : "missing",
                          emitter->headings != nullptr ? "present" : "missing");
    }
    return existing;
}

} // namespace

void ParticleSystem_CheckRecords(IntegrityReport& report) {
    int32_t existing = 0;
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s)
        if (const ParticleSystem* system = ParticleSystem_Get(s)) existing += CheckEmitters(report, s, *system);
    // Reported under -1 because the mismatch belongs to no single system.
    if (existing != ParticleEmitter_LiveCount())
        report.Broken(-1, "%d emitters exist but the live count says %d", existing, ParticleEmitter_LiveCount());
    std::unordered_set<int32_t> queued;
    for (int32_t s : ParticleSystem_DepthQueue()) {
        if (!ParticleSystem_Exists(s)) report.Broken(s, "the depth queue names a system that does not exist");
        // insert fails for a number already seen: a queue of 4, 7, 4 reports 4 once.
        if (!queued.insert(s).second) report.Broken(s, "the depth queue holds the system more than once");
    }
}
