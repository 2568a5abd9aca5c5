// What the sequence and particle subsystems do for layer elements. The layer manager gives a particle
// element its system and a sequence element its instance through these hooks, and the layer drawing
// draws them through them; those subsystems install them. Without them no particle system and no
// sequence instance is made, and none is drawn.
#pragma once

#include <cstdint>

struct CParticleLayerElement;
struct CSequenceLayerElement;

struct LayerElementHooks {
    // A particle system made from the element's asset and attached to it; its id, or -1 when the asset
    // does not exist.
    int32_t (*createParticleSystem)(CParticleLayerElement* element) = nullptr;
    // A new sequence instance for the element's sequence, at its head position with its playback speed;
    // the instance's index, or -1 when none can be made.
    int32_t (*newSequenceInstance)(const CSequenceLayerElement* element) = nullptr;
    // Runs the sequence's method for an event (0 create, 1 destroy, 12 clean up) on the instance.
    void (*performSequenceEvent)(int32_t instanceIndex, int32_t eventType) = nullptr;
    // Ends what the instance's tracks made (instances, particle emitters, sounds).
    void (*releaseSequenceTracks)(int32_t instanceIndex) = nullptr;

    // Whether the particle system exists and is drawn automatically on its layer.
    bool (*particleSystemAutoDraws)(int32_t systemId) = nullptr;
    // Draws every emitter's particles with the colour (0xBBGGRR) and alpha multiplied in.
    void (*drawParticleSystem)(int32_t systemId, uint32_t colour, float alpha) = nullptr;
    // Brings the element's sequence instance up to date for drawing without moving its playhead; true
    // when the instance exists, has evaluated tracks and its sequence exists.
    bool (*prepareSequenceDraw)(const CSequenceLayerElement* element) = nullptr;
    // Draws the instance's tracks, its sequence pushed on the evaluation stack around them.
    void (*drawSequenceTracks)(int32_t instanceIndex) = nullptr;
};

void Layer_SetElementHooks(const LayerElementHooks& hooks);
const LayerElementHooks& Layer_ElementHooks();
