#include "room/layers/particle_layer_link.h"

#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_manager.h"
#include "room/layers/particle_layer_integrity.h"
#include "room/room.h"
#include "room/room_start.h"

namespace {

int32_t AddToLayer(CRoom* room, CLayer* layer, int32_t s) {
    CParticleLayerElement* element = CLayerManager::NewParticleElement();
    element->systemId = s;
    // An element the room's maps refuse goes back to its pool with the -1.
    // hazards: no-script: an element added without its run-time state runs no event.
    return CLayerManager::AddNewElement(room, layer, element, false);
}

// An automatic layer made for an element that it did not get goes again.
void DropIfEmpty(CRoom* room, int32_t layerId) {
    const CLayer* layer = CLayerManager::GetLayerFromID(room, layerId);
    // hazards: no-script: an empty layer holds no instance whose events could run.
    if (layer != nullptr && layer->elementCount == 0) CLayerManager::DestroyLayer(room, layerId);
}

int32_t AddAtDepth(int32_t s, int32_t depth) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return -1;
    // The automatic layer of that depth is found or made before the element is taken from its pool: a
    // layer refused (raised) then takes nothing with it, and a layer made for an element that is refused
    // goes with it.
    CLayer* layer = room->layers.head;
    while (layer != nullptr && layer->depth <= depth && !(layer->depth == depth && layer->automatic))
        layer = layer->next;
    const bool made = layer == nullptr || layer->depth != depth;
    if (made) layer = CLayerManager::AddAutomaticLayer(room, depth);
    if (layer == nullptr) return -1;
    const int32_t layerId = layer->id;
    int32_t element = -1;
    try {
        element = AddToLayer(room, layer, s);
    } catch (...) {
        if (made) DropIfEmpty(room, layerId);
        throw;
    }
    if (element == -1 && made) DropIfEmpty(room, layerId);
    return element;
}

int32_t AddToLayerById(int32_t s, int32_t layerId, int32_t* element, int32_t* depth) {
    CRoom* target = CLayerManager::GetTargetRoom();
    CLayer* layer = CLayerManager::GetLayerFromID(target, layerId);
    if (layer == nullptr) return -1;
    if (target != Run_GetCurrentRoom()) return 0;
    *element = AddToLayer(target, layer, s);
    *depth = layer->depth;
    return 1;
}

int32_t AddToNamedLayer(int32_t s, const char* name, int32_t depth) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return -1;
    CLayer* layer = CLayerManager::GetLayerFromName(room, name);
    if (layer == nullptr) layer = CLayerManager::AddLayer(room, depth, name);
    return AddToLayer(room, layer, s);
}

void RemoveElement(int32_t element) {
    CRoom* room = Run_GetCurrentRoom();
    // The element is the system's own particle element (element ids are not reused in a room).
    // hazards: no-script: removing it, and the automatic layer it leaves empty, runs no event.
    if (room != nullptr) CLayerManager::RemoveElement(room, element, true, false);
}

int32_t ElementLayer(int32_t element, int32_t* depth, bool* automatic, const char** name) {
    CLayer* layer = nullptr;
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr || CLayerManager::GetElementFromID(room, element, &layer) == nullptr || layer == nullptr)
        return -1;
    *depth = layer->depth;
    *automatic = layer->automatic;
    *name = layer->name ? layer->name->c_str() : nullptr;
    return layer->id;
}

} // namespace

int32_t Layer_CreateParticleSystem(CParticleLayerElement* element) {
    element->systemId = ParticleSystem_CreateFromAsset(element->assetIndex, -1, false, element->id);
    return element->systemId;
}

bool Layer_ParticleSystemAutoDraws(int32_t systemId) {
    const ParticleSystem* system = ParticleSystem_Get(systemId);
    return system != nullptr && system->autoDraw;
}

void Layer_InstallParticleLink() {
    ParticleLayerLink link;
    link.addAtDepth = AddAtDepth;
    link.addToLayer = AddToLayerById;
    link.addToNamedLayer = AddToNamedLayer;
    link.removeElement = RemoveElement;
    link.elementLayer = ElementLayer;
    Particle_SetLayerLink(link);
    Integrity_AddFamily("particle systems", ParticleLayer_CheckIntegrity);
}
