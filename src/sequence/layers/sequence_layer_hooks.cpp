/*
 * Connects the elements of room layers to the sequence instance table through function pointers.
 * Installing takes a copy of the current hooks, replaces the sequence entries and sets the whole
 * struct back, so it has to run after anything that would reset the hooks. The hooks that act on
 * an existing instance receive its index and look it up at the time of the call.
 */
#include "sequence/layers/sequence_layer_hooks.h"

#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_manager.h"
#include "room/room_start.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_playback.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/playback/sprite_sequence.h"
#include "sequence/tracks/sequence.h"

namespace {

// A new instance of the element's sequence, at the element's head, with its speed scale.
int32_t NewSequenceInstance(const CSequenceLayerElement* element) {
    CSequenceInstance* instance = CSequenceManager::NewInstance();
    if (instance == nullptr) return -1;
    instance->sequenceIndex = element->sequenceIndex;
    // Both heads start equal, so no stretch of time lies between them before the first update.
    instance->headPosition = instance->prevHeadPosition = element->headPosition;
    // An index that names no sequence still yields an instance, which then keeps the speed scale
    // it was made with.
    if (CSequenceManager::GetSequence(element->sequenceIndex) != nullptr)
        instance->speedScale = element->playbackSpeed;
    return instance->index;
}

bool SequenceInstanceExists(int32_t instanceIndex) {
    return CSequenceManager::GetInstance(instanceIndex) != nullptr;
}

void PerformSequenceEvent(int32_t instanceIndex, int32_t eventType) {
    CSequenceManager::PerformInstanceEvent(CSequenceManager::GetInstance(instanceIndex), eventType, 0);
}

void ReleaseSequenceTracks(int32_t instanceIndex) {
    CSequenceInstanceOps::ReleaseTrackResources(CSequenceManager::GetInstance(instanceIndex));
}

bool PrepareSequenceDraw(const CSequenceLayerElement* drawn) {
    // The id is copied before the update because drawn may be gone afterwards; the pointer is
    // compared with a new lookup before anything is read through it again.
    const int32_t id = drawn->id;
    CLayerElement* element = CLayerManager::GetElementFromID(Run_GetCurrentRoom(), id);
    if (element != drawn) return false;
    CSequenceManager::UpdateInstance(static_cast<CSequenceLayerElement*>(element), true);
    // A first update runs the Create events of the instances it makes, which may destroy the element
    // (its record back in the pool) or its layer: it is found again.
    element = CLayerManager::GetElementFromID(Run_GetCurrentRoom(), id);
    if (element != drawn) return false;
    // instanceIndex is read after the update, since that update may be what made the instance.
    const CSequenceInstance* instance =
        CSequenceManager::GetInstance(static_cast<const CSequenceLayerElement*>(element)->instanceIndex);
    return instance != nullptr && instance->activeTracks != nullptr &&
           CSequenceManager::GetSequence(instance->sequenceIndex) != nullptr;
}

} // namespace

void Sequence_InstallLayerHooks() {
    LayerElementHooks hooks = Layer_ElementHooks();
    hooks.newSequenceInstance = NewSequenceInstance;
    hooks.performSequenceEvent = PerformSequenceEvent;
    hooks.releaseSequenceTracks = ReleaseSequenceTracks;
    hooks.sequenceInstanceExists = SequenceInstanceExists;
    hooks.prepareSequenceDraw = PrepareSequenceDraw;
    hooks.animateSequenceSprite = SpriteSequence_AdvanceElement;
    Layer_SetElementHooks(hooks);
}
