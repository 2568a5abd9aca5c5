// AudioPlayParams: what one play asks for (the sound, where it plays, priority, loop, gain, offset,
// pitch and listener mask), filled by the play built-ins and checked before a voice is taken.
#pragma once

#include <cstdint>

class CEmitter;
class QXObjectBase;
class cAudio_Sound;

struct AudioPositionParams {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f, falloffMaximum = 1.0f, falloffFactor = 1.0f;
};

enum AudioPlayKind : int32_t { AUDIO_PLAY_PLAIN = 0, AUDIO_PLAY_AT = 1, AUDIO_PLAY_ON_EMITTER = 2 };

struct AudioPlayParams {
    int32_t kind = AUDIO_PLAY_PLAIN;
    AudioPositionParams position;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f; // seconds; -1: the sound's start position
    float pitch = 1.0f;
    int32_t listenerMask = 1;

    // The sound and its record, the emitter index and its entry (null outside the table), priority
    // and loop; gain 1, offset -1, pitch 1, listener mask the emitter's or 1.
    void InitCommon(int32_t id, int32_t emitterAt, float playPriority, bool looping);
    // Follows the listener.
    void InitPlain(int32_t id, float playPriority, bool looping);
    // At the position, with its falloff.
    void InitAt(int32_t id, bool looping, float playPriority, const AudioPositionParams& at);
    // On the emitter, following its later changes.
    void InitForEmitter(int32_t emitterAt, int32_t id, bool looping, float playPriority);
    // From the members of a parameter struct ("sound", "emitter" or else "position" with its "x" ..
    // "falloff_factor", "priority", "loop", "gain", "offset", "pitch", "listener_mask"); a member that
    // is missing or not a number, int32 or bool keeps its default. Null: the defaults.
    void InitFromStruct(QXObjectBase* parameters);
    // True when the play must not happen: silently while audio is off, else with a line on the debug
    // console for a missing sound, a sound of a group that is not loaded, or a missing or inactive
    // emitter of an emitter play.
    bool IsInvalid() const;
};
