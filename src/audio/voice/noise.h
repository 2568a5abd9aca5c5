// Voices: CNoise is one playing instance of a sound on one device source. The voice table only grows:
// a finished voice stays in its slot, inactive, and is reused; slot i plays on source i. Each play
// gets the next voice id from 400001 on; past INT32_MAX the ids start again at 400001, passing over
// the ids of active voices. Main thread only.
#pragma once

#include "audio/sound/audio_gain_ramp.h"
#include "base/containers/carray.h"
#include "base/numbers/counters.h"

#include <cstdint>

class AudioBus;
class CEmitter;
struct AudioPlayParams;

class CNoise {
  public:
    // Inactive, gain 1, the global listener mask.
    CNoise();

    // Takes the play's parameters and a new voice id, then applies them to the source.
    void Setup(const AudioPlayParams& params);
    // Buffer, offset, loop, gain, pitch, bus, listener mask and placement of the voice's source.
    void ApplyToSource(const AudioPlayParams& params);
    // Voice gain x sound gain x emitter gain x group gain, never below 0 (NaN gives 0).
    float GetEffectiveGain() const;
    // Sound pitch x voice pitch x emitter pitch, held to 1/256..256 (NaN gives 1).
    float GetEffectivePitch() const;
    double GetStartOffset() const;
    // The emitter's bus, or the main bus without an emitter.
    AudioBus* GetBus() const;
    uint32_t Source() const;
    // Active, not stopping, with a source.
    bool IsLive() const;
    // Sets the gain at once and, on a live voice, gives the source its effective gain
    // (sound_params.cpp).
    void SetGainNow(float value);
    // Looping and loop points (sound_loops.cpp), on a live voice only (else nothing, false or 0); a
    // compressed voice's channel or another voice's source follows.
    void SetLoop(bool flag);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    bool GetLoop() const;
    double GetLoopStart() const;
    double GetLoopEnd() const;
    // The loop end when above 0, else the sound's length.
    double GetLoopRangeEnd() const;

    bool active = false;
    int32_t stopCountdown = 0; // 0: not stopping; 1..3 while a soft stop runs
    bool compressed = false;
    bool stoppedOnRequest = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    bool loop = false;
    AudioGainRamp gain;
    float offset = 0.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    CEmitter* emitter = nullptr; // not owned
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

extern cOwningArrayDelete<CNoise> g_Voices;

constexpr float kSoftStopPriority = -1.0e9f;

// Validates the play, takes a voice, sets it up and starts it: its voice id, or -1.
int32_t Audio_PlaySound(const AudioPlayParams& params);
// A free voice, a new one below the voice limit, or one stolen from a lower priority (stopped hard);
// null when none can be had.
[[nodiscard]] CNoise* Audio_AllocateVoice(int32_t soundId, float priority);
// The counter of voice ids (tests set it).
CIdCounter& Audio_VoiceIds();
// The first voice that is not stopping and plays the sound id (active or not), or null.
CNoise* Audio_FindVoiceBySound(int32_t soundId);
// The first active voice that is not stopping with that id, or null.
CNoise* Audio_FindVoice(int32_t voiceId);
// Hard: stops and frees the voice at once. Soft: gain 0 now, priority lowest; the tick stops it hard
// two ticks later.
void Audio_StopVoice(CNoise* voice, bool hard);
void Audio_ReleaseVoice(CNoise* voice);
// A sound id soft-stops each of its voices; a voice id that voice.
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_PauseVoice(CNoise* voice);
void Audio_ResumeVoice(CNoise* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsVoicePlaying(const CNoise* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
// Deletes every voice (the table becomes empty), taking each off its emitter; ids keep counting.
void Audio_FreeVoices();
