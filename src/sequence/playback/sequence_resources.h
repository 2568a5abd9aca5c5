// What a playing sequence owns on behalf of its tracks: one audio emitter per audio key with the voice
// playing on it, one object instance per instance key, one particle system per particle track. The
// first update of an instance makes the emitters and instances (nested sequences included); every
// evaluation then drives them from the track's node and world matrix; pausing pauses the voices,
// finishing stops them and lets the instances go, and the release of the element frees everything
// (destroying only the instances the sequence created itself).
//
// Audio and particles are reached through replaceable entry points (tests record them); both start as
// their subsystems' functions.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct SequenceEvalContext;

struct SequenceAudio {
    int32_t (*createEmitter)();
    bool (*emitterExists)(int32_t emitter);
    void (*emitterFree)(int32_t emitter);
    // Starts the sound on the emitter (priority 1): the voice, or -1.
    int32_t (*playOnEmitter)(int32_t emitter, int32_t sound, bool loop);
    void (*setTrackPosition)(int32_t voice, double seconds);
    void (*stop)(int32_t voice);
    void (*pause)(int32_t voice);
    void (*resume)(int32_t voice);
    bool (*isPaused)(int32_t voice);
    void (*setEmitterGain)(int32_t emitter, float gain);
    void (*setEmitterPitch)(int32_t emitter, float pitch);
    void (*setEmitterPosition)(int32_t emitter, float x, float y, float z);
};

struct SequenceParticles {
    // Fires again every in-use burst emitter of the system with a particle number (a loop or bounce).
    void (*reburst)(int32_t system) = nullptr;
    // One step of the system.
    void (*update)(int32_t system) = nullptr;
    void (*destroy)(int32_t system) = nullptr;
    // A system made from a particle-system asset for a track (on no layer), drawn and updated only by
    // its track; -1 when the asset does not exist.
    int32_t (*createForTrack)(int32_t asset) = nullptr;
    // Draws the system with the colour (0xBBGGRR) and alpha multiplied in.
    void (*draw)(int32_t system, uint32_t colour, float alpha) = nullptr;
};

SequenceAudio& Sequence_Audio();
SequenceParticles& Sequence_Particles();
// Both back to their defaults.
void Sequence_ResetResourceServices();

// Both set-ups walk the tracks however deeply nested without native stack per level: a refusal of the
// walk's first memory fails the call (the out-of-memory error or std::bad_alloc) before anything is set
// up; a level it cannot make room for later is left out.

// First update: an emitter for every audio key of the track list (and of nested sequences) without
// one. The evaluation stack holds the path down to the list.
void Sequence_SetUpEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
// First update and sequence_instance_override_object: walks the instance tracks. For a key whose
// object is objectFilter (or any key when it is -3) the entry is replaced by an override: an object
// (override up to 9999, made at the first update) or an existing instance id (above 9999, driven but
// not owned); a created instance of the old entry is destroyed. Otherwise a key without an entry
// gets a new instance of its object (or of an override object set earlier) at (0, 0) on the layer
// (-1: depth 0), owned by the sequence instance. The walk stops once the sequence instance is no longer
// in the table (an event's script destroyed its element); an instance made for it then is destroyed.
void Sequence_SetUpInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t objectFilter,
                             int32_t override, int32_t layerId);

// The per-track steps of the evaluation, after the track's matrix: world is its world matrix.
void Sequence_AudioStep(const SequenceEvalContext& context, const CSequence* sequence,
                        CSequenceBaseTrack* track, TrackEvalNode* node, const Matrix4& world, float head,
                        float prevHead, float direction);
void Sequence_InstanceStep(const SequenceEvalContext& context, const CSequence* sequence,
                           CSequenceBaseTrack* track, TrackEvalNode* node, const Matrix4& world, float head);
void Sequence_ParticleStep(const SequenceEvalContext& context, const CSequence* sequence,
                           CSequenceBaseTrack* track, float head);

// A play-once instance reached its end: its instances leave the sequence (flag and owner cleared) and
// every voice stops; emitters and instances stay.
void Sequence_ReleaseOnFinish(CSequenceInstance* instance);

namespace CSequenceInstanceOps {
// Pauses the voices (emitters stay) and lets the instances go until their track is evaluated again.
void Pause(CSequenceInstance* instance);
// Resumes the voices that are paused.
void Play(CSequenceInstance* instance);
// The element is released: the instances leave the sequence (the created ones are destroyed), the
// voices stop and the emitters are freed, the particle systems destroyed; the instance leaves the
// instance table and is left to the collector.
void ReleaseTrackResources(CSequenceInstance* instance);
} // namespace CSequenceInstanceOps
