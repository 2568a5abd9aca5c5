/*
 * Checks the links between particle systems and layer elements from both ends, reporting a
 * mismatch and going on. The current room's particle elements are collected by id while the
 * systems they name are tested, then the other room states are searched for elements that name a
 * system. The pass over the system table comes last because it looks up each system's element in
 * the collected map. Without a current room that map is empty, so a system that names an element
 * is reported.
 */
#include "room/layers/particle_layer_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_integrity.h"
#include "gfx/particle/particle_system.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_start.h"

#include <unordered_map>

namespace {

// The visitor gets only elements of the particle kind, which is what makes the cast valid.
template <typename Visit> void ForEachParticleElement(CRoom* room, Visit&& visit) {
    for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
        for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
            if (element->kind == LAYER_ELEMENT_PARTICLE) visit(static_cast<const CParticleLayerElement*>(element));
}

} // namespace

void ParticleLayer_CheckIntegrity(IntegrityReport& report) {
    ParticleSystem_CheckRecords(report);
    CRoom* current = Run_GetCurrentRoom();
    std::unordered_map<int32_t, const CParticleLayerElement*> elements;
    if (current != nullptr)
        ForEachParticleElement(current, [&](const CParticleLayerElement* element) {
            // Collected before the test for -1, so that a system naming an element without a
            // system is reported as a mismatch and not as naming a missing element.
            elements.emplace(element->id, element);
            if (element->systemId == -1) return;
            const ParticleSystem* system = ParticleSystem_Get(element->systemId);
            if (system == nullptr)
                report.Broken(element->systemId, "the particle element %d names this system, which does not exist",
                              element->id);
            else if (system->elementId != element->id)
                report.Broken(element->systemId, "the particle element %d names this system, which names the "
                                                 "element %d",
                              element->id, system->elementId);
        });
    for (int32_t i = 0; i < Run_RoomStateCount(); ++i) {
        CRoom* state = Run_GetRoomState(i);
        // The current room may be among the states, and its elements may rightly name systems.
        if (state == nullptr || state == current) continue;
        ForEachParticleElement(state, [&](const CParticleLayerElement* element) {
            if (element->systemId != -1)
                report.Broken(element->systemId, "a particle element of the room %d, which is not current, "
                                                 "names this system",
                              i);
        });
    }
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s) {
        const ParticleSystem* system = ParticleSystem_Get(s);
        if (system == nullptr) continue;
        // A system on no layer is one whose element left with its layer: the next room start places it.
        if (system->elementId == -1) continue;
        // Finds what the element pass cannot: if system 3 names element 12 but element 12 names
        // system 5, that pass looks only at system 5, and system 3 is reported here.
        const auto found = elements.find(system->elementId);
        if (found == elements.end())
            report.Broken(s, "the system names the element %d, which is no particle element of the current room",
                          system->elementId);
        else if (found->second->systemId != s)
            report.Broken(s, "the system's element %d names the system %d", system->elementId,
                          found->second->systemId);
    }
}
