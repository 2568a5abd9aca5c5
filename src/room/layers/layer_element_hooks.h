// What the sequence and particle subsystems do for layer elements. The layer manager gives a particle
// element its system and a sequence element its instance through these entries, and the layer drawing
// draws them through them. The particle entries start as the particle systems' own (the layer reaches
// them directly; tests may replace them); the sequence subsystem, which sits above the rooms, installs
// the sequence entries. Without those no sequence instance is made, and none is drawn.
#pragma once

#include "gfx/particle/particle_draw.h"

#include <cstdint>

struct CParticleLayerElement;
struct CSequenceLayerElement;
struct CSpriteLayerElement;

// The particle entries' own functions (with ParticleSystem_Draw).
int32_t Layer_CreateParticleSystem(CParticleLayerElement* element);
bool Layer_ParticleSystemAutoDraws(int32_t systemId);

struct LayerElementHooks {
    // A particle system made from the element's asset and attached to it; its id, or -1 when the asset
    // does not exist.
    int32_t (*createParticleSystem)(CParticleLayerElement* element) = Layer_CreateParticleSystem;
    // A new sequence instance for the element's sequence, at its head position with its playback speed;
    // the instance's index, or -1 when none can be made.
    int32_t (*newSequenceInstance)(const CSequenceLayerElement* element) = nullptr;
    // Runs the sequence's method for an event (0 create, 1 destroy, 12 clean up) on the instance.
    void (*performSequenceEvent)(int32_t instanceIndex, int32_t eventType) = nullptr;
    // Ends what the instance's tracks made (instances, particle emitters, sounds).
    void (*releaseSequenceTracks)(int32_t instanceIndex) = nullptr;
    // Whether a sequence instance of that index exists (the integrity check's question; changes nothing).
    bool (*sequenceInstanceExists)(int32_t instanceIndex) = nullptr;

    // Whether the particle system exists and is drawn automatically on its layer.
    bool (*particleSystemAutoDraws)(int32_t systemId) = Layer_ParticleSystemAutoDraws;
    // Draws every emitter's particles with the colour (0xBBGGRR) and alpha multiplied in.
    void (*drawParticleSystem)(int32_t systemId, uint32_t colour, float alpha) = ParticleSystem_Draw;
    // Brings the element's sequence instance up to date for drawing without moving its playhead; true
    // when the instance exists, has evaluated tracks and its sequence exists.
    bool (*prepareSequenceDraw)(const CSequenceLayerElement* element) = nullptr;
    // Draws the instance's tracks, its sequence pushed on the evaluation stack around them.
    void (*drawSequenceTracks)(int32_t instanceIndex) = nullptr;
    // One animation step of a sprite element whose sprite's frames are timed by its own sequence (fps
    // the game clock's rate); false, changing nothing, for any other sprite.
    bool (*animateSequenceSprite)(CSpriteLayerElement* element, double fps) = nullptr;
};

void Layer_SetElementHooks(const LayerElementHooks& hooks);
const LayerElementHooks& Layer_ElementHooks();
