/*
 * Plays sounds on device sources through a table of reusable voices. A play is checked, given a
 * slot by Audio_AllocateVoice, written into it by Setup and ApplyToSource, and started by
 * cAudio_Sound::Play, which marks the voice active once it has started. Stopping and pausing split
 * by kind: an uncompressed voice is driven through its source, a compressed one through the Ogg
 * layer's channel of the same index. Audio_ReleaseVoice makes a slot free for the next play, while
 * Audio_FreeVoices deletes the voices themselves.
 */
#include "audio/voice/noise.h"

#include "audio/audio_bus_manager.h"
#include "audio/audio_listener.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/emitter.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/queue/play_queue.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/falloff_model.h"
#include "base/console/console.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

cOwningArrayDelete<CNoise> g_Voices;

namespace {

constexpr float kMinPitch = 1.0f / 256.0f;
constexpr float kMaxPitch = 256.0f;

CIdCounter s_voiceIds(kVoiceIdBase + 1);

int32_t SourceState(const CNoise* voice) {
    // Preset so that a failed query, which writes nothing, reads as a source that is not running.
    int32_t state = AL_INITIAL;
    alGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
    return state;
}

bool PlayingOrPaused(const CNoise* voice) {
    const int32_t state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// An active voice whose sound resolves and which the Ogg layer plays or whose source runs.
bool Sounding(const CNoise* voice) {
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    return voice->active && sound != nullptr && (sound->IsCompressed() || PlayingOrPaused(voice));
}

// The best voice to take from another sound: the lowest priority strictly below the new play's, the
// first of equals; a compressed voice only for a compressed sound.
CNoise* StealCandidate(float priority, bool newCompressed) {
    // With voices of priority 5, 2 and 2 and a new play of 4, the second voice is chosen: 5 is not
    // below 4, the first 2 lowers the bar, and the other 2 is not strictly below it. Voices in a
    // soft stop carry kSoftStopPriority and so tend to go first.
    CNoise* best = nullptr;
    float bestPriority = priority;
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        CNoise* voice = g_Voices.Get(i);
        if (voice->priority < bestPriority && (!voice->compressed || newCompressed)) {
            best = voice;
            bestPriority = voice->priority;
        }
    }
    return best;
}

// An id from kVoiceIdBase up reaches at most one voice, active and not stopping. A lower id
// reaches every voice last used for that sound, inactive and stopping ones included, so the action
// has to sort those out itself.
template <typename Action> void ForSoundOrVoice(int32_t id, Action action) {
    if (id >= kVoiceIdBase) {
        if (CNoise* voice = Audio_FindVoice(id)) action(voice);
        return;
    }
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (g_Voices.Get(i)->soundId == id) action(g_Voices.Get(i));
}

// A source heard at a place in the world, with its falloff and the falloff model setting's code.
void PlaceInSpace(uint32_t source, const AudioPositionParams& at, const float velocity[3]) {
    alSourcef(source, AL_MAX_DISTANCE, at.falloffMaximum);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSource3f(source, AL_POSITION, at.x, at.y, at.z);
    alSource3f(source, AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    alSourcef(source, AL_REFERENCE_DISTANCE, at.falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, at.falloffFactor);
    alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModelCode());
}

void ReportError(const char* format, const CNoise* voice) {
    // Reading the error also clears it. Callers empty it before their device call, so that an
    // older error is not blamed on this voice.
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole().Output(format, voice->soundId, error);
}

// A play queue keeps its voice while that voice is free or has stopped.
CNoise* QueueVoiceToReuse(int32_t queueId) {
    // Null sends the allocator on to its general search. That happens when the queue has no voice
    // outside a soft stop, or when its voice is still playing or paused.
    CNoise* voice = Audio_FindVoiceBySound(queueId);
    if (voice == nullptr) return nullptr;
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!voice->active || sound == nullptr) return voice;
    return !sound->IsCompressed() && !PlayingOrPaused(voice) ? voice : nullptr;
}

int32_t QueuedCount(const CNoise* voice) {
    int32_t queued = 0;
    alGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &queued);
    return queued;
}

} // namespace

CNoise::CNoise() : listenerMask(Audio_GetListenerMask()) {
    gain.Init(1.0f);
}

uint32_t CNoise::Source() const {
    return Audio_GetSource(sourceIndex);
}

float CNoise::GetEffectiveGain() const {
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    // A factor whose owner is missing counts as 1. Voice 0.5, sound 0.8, no emitter and group 0.5
    // give 0.2.
    const float value = gain.Get() * (sound != nullptr ? sound->gain.Get() : 1.0f) *
                        (emitter != nullptr ? emitter->gain : 1.0f) *
                        (sound != nullptr ? Audio_GetGroupGain(sound->group) : 1.0f);
    // The source refuses negative and NaN gains, which would leave the slot's previous gain.
    return value >= 0.0f ? value : 0.0f;
}

float CNoise::GetEffectivePitch() const {
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    const float value =
        (sound != nullptr ? sound->pitch : 1.0f) * pitch * (emitter != nullptr ? emitter->pitch : 1.0f);
    // Tested before the clamp, which would hand NaN through unchanged. A product of 400 is held to
    // 256.
    if (std::isnan(value)) return 1.0f;
    return std::clamp(value, kMinPitch, kMaxPitch);
}

double CNoise::GetStartOffset() const {
    // Only exactly -1 means unset; an offset of 0 overrides the sound's start position.
    if (offset != -1.0f) return offset;
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    return sound != nullptr ? sound->startPosition : 0.0;
}

AudioBus* CNoise::GetBus() const {
    if (emitter != nullptr) return emitter->bus;
    const AudioBusManager* registry = g_pAudioBusManager.load();
    return registry != nullptr ? registry->mainBus : nullptr;
}

void CNoise::Setup(const AudioPlayParams& params) {
    if (emitter != nullptr) emitter->RemoveVoice(this); // a slot taken from an emitter's ended voice
    stopCountdown = 0;
    // The callback tells the counter whether an id is taken. This voice is left out because its
    // old id is being replaced, and inactive voices because Audio_FindVoice does not find them by
    // their old ids.
    voiceId = s_voiceIds.Take([this](int32_t id) {
        for (int64_t i = 0; i < g_Voices.Length(); ++i) {
            const CNoise* voice = g_Voices.Get(i);
            if (voice != this && voice->active && voice->voiceId == id) return true;
        }
        return false;
    });
    soundId = params.soundId;
    priority = params.priority;
    // A play queue drops the loop request.
    loop = params.loop && !Audio_IsQueueId(params.soundId);
    gain.Init(params.gain);
    offset = params.offset;
    pitch = params.pitch;
    listenerMask = params.listenerMask;
    // Cleared before the new link is made, so a play without an emitter takes no gain, pitch or
    // bus from the slot's previous one.
    emitter = nullptr;
    loopStart = params.sound->loopStart;
    loopEnd = params.sound->loopEnd;
    if (params.kind == AUDIO_PLAY_ON_EMITTER && params.emitter != nullptr) params.emitter->AddVoice(this);
    // Comes last because the gain, pitch, offset and bus getters read the fields set above.
    ApplyToSource(params);
}

void CNoise::ApplyToSource(const AudioPlayParams& params) {
    const uint32_t source = Source();
    const cAudio_Sound* sound = params.sound;
    // An uncompressed play queue enters neither branch: its source holds the queued buffers, and
    // assigning AL_BUFFER would discard them.
    if (sound->IsCompressed()) {
        // The source keeps its settings between plays, so looping left by an earlier uncompressed
        // sound has to be switched off.
        alSourcei(source, AL_LOOPING, 0);
    } else if (!Audio_IsQueueId(params.soundId)) {
        alSourcei(source, AL_BUFFER, sound->deviceBuffer > 0 ? sound->deviceBuffer : 0);
        alSourcef(source, AL_SEC_OFFSET, static_cast<float>(GetStartOffset()));
        alSourcei(source, AL_LOOPING, params.loop ? 1 : 0);
        alSourceSetLoopPoint(source, AL_LOOP_START_SECONDS, loopStart);
        alSourceSetLoopPoint(source, AL_LOOP_END_SECONDS, loopEnd);
    }
    alSourcef(source, AL_GAIN, GetEffectiveGain());
    alSourcef(source, AL_PITCH, GetEffectivePitch());
    alSourceSetBus(source, GetBus());
    alSourceSetListenerMask(source, listenerMask);
    if (params.kind == AUDIO_PLAY_PLAIN) {
        // Relative to the listener at distance zero, the sound stays with the listener wherever it
        // moves. All of these are written because the source may still hold the placement of an
        // earlier play.
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    } else if (params.kind == AUDIO_PLAY_AT) {
        const AudioPositionParams& at = params.position;
        const float still[3] = {0.0f, 0.0f, 0.0f};
        PlaceInSpace(source, at, still);
    } else if (params.kind == AUDIO_PLAY_ON_EMITTER && emitter != nullptr) {
        const AudioPositionParams at{emitter->x,
                                     emitter->y,
                                     emitter->z,
                                     emitter->falloffReference,
                                     emitter->falloffMaximum,
                                     emitter->falloffFactor};
        const float velocity[3] = {emitter->vx, emitter->vy, emitter->vz};
        PlaceInSpace(source, at, velocity);
    }
}

int32_t Audio_PlaySound(const AudioPlayParams& params) {
    // Also guarantees a sound record, which Setup and the start below use without a test.
    if (params.IsInvalid()) return -1;
    CNoise* voice = Audio_AllocateVoice(params.soundId, params.priority);
    if (voice == nullptr) return -1;
    Audio_CheckError("Before playing sound");
    voice->Setup(params);
    const bool started = params.sound->Play(voice);
    Audio_CheckError("After playing sound");
    // A sound that cannot start leaves its voice inactive, free for the next play.
    return started ? voice->voiceId : -1;
}

// Tries four ways in order: the queue's own idle voice, the first free or finished slot, a new
// slot while sources remain, and last a steal. The voice returned still carries its former play's
// fields, which Setup overwrites.
CNoise* Audio_AllocateVoice(int32_t soundId, float priority) {
    if (Audio_NoAudio()) return nullptr;
    if (Audio_IsQueueId(soundId))
        if (CNoise* voice = QueueVoiceToReuse(soundId)) return voice;
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    const bool newCompressed = sound != nullptr && sound->IsCompressed();
    const int64_t count = g_Voices.Length();
    for (int64_t i = 0; i < count; ++i) {
        CNoise* voice = g_Voices.Get(i);
        // A queue's voice holding buffers stays the queue's.
        if (Audio_IsQueueId(voice->soundId) && QueuedCount(voice) > 0) continue;
        if (!voice->active) return voice;
        // The source's state decides only for uncompressed voices; an active compressed one is
        // passed over.
        if (!voice->compressed) {
            const int32_t state = SourceState(voice);
            // A paused voice is still in use. A finished one is released first, so its emitter and
            // queue let go of the slot before it is handed out.
            if (state == AL_STOPPED || state == AL_INITIAL) {
                Audio_ReleaseVoice(voice);
                return voice;
            }
        }
    }
    // Slots and sources share their index: with 32 sources, the last voice added is number 31,
    // made when count is 31.
    if (count < Audio_GetSourceCount()) {
        // Owned until listed: no memory for the voice or another entry keeps no voice; a refusal answered
        // with null is no voice to be had, a raised one passes on.
        std::unique_ptr<CNoise> voice;
        try {
            voice = std::make_unique<CNoise>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // The slot the voice is about to take, which ties it to the source of the same number.
        voice->sourceIndex = static_cast<int32_t>(count);
        if (!g_Voices.SetLength(count + 1)) return nullptr;
        g_Voices.Set(count, voice.get());
        return voice.release();
    }
    // No voices and no sources, so there is nothing to steal.
    if (count == 0) return nullptr;
    CNoise* victim = StealCandidate(priority, newCompressed);
    if (victim != nullptr) Audio_StopVoice(victim, true);
    return victim;
}

bool cAudio_Sound::Play(CNoise* voice) {
    if (Audio_NoAudio()) return false;
    bool started = false;
    if (isQueue) {
        // A play queue plays what has been queued on its source.
        alSourcePlay(voice->Source());
        // Counts as started even when nothing is queued yet.
        started = true;
    } else if (IsCompressed()) {
        if (streamed) Ogg_ResolveStreamPath(this, false);
        started = g_OggAudio.PlaySound(this, voice, -1) != -1;
    } else if (deviceBuffer > 0) {
        alBufferSetLabel(static_cast<uint32_t>(deviceBuffer), fileName);
        alSourcePlay(voice->Source());
        started = true;
    }
    if (!started) {
        // Undoes the link made in Setup, so the emitter does not list a voice that never ran.
        if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
        return false;
    }
    voice->stoppedOnRequest = false;
    // Kept on the voice so that stopping can still pick the right path once the sound id no longer
    // resolves.
    voice->compressed = IsCompressed();
    voice->active = true;
    return true;
}

CIdCounter& Audio_VoiceIds() {
    return s_voiceIds;
}

CNoise* Audio_FindVoiceBySound(int32_t soundId) {
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        CNoise* voice = g_Voices.Get(i);
        // Inactive voices match as well, since a released voice keeps its sound id;
        // QueueVoiceToReuse relies on this to find a queue's idle voice.
        if (voice->stopCountdown == 0 && voice->soundId == soundId) return voice;
    }
    return nullptr;
}

CNoise* Audio_FindVoice(int32_t voiceId) {
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        CNoise* voice = g_Voices.Get(i);
        // The active test matters because a released voice keeps its last id: without it, an old
        // id would still find the slot.
        if (voice->active && voice->stopCountdown == 0 && voice->voiceId == voiceId) return voice;
    }
    return nullptr;
}

void Audio_StopVoice(CNoise* voice, bool hard) {
    if (Audio_NoAudio() || voice == nullptr) return;
    // A queue's voice goes on even when inactive, as its source may still hold buffers that the
    // release has to report.
    if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
    if (hard) {
        voice->stoppedOnRequest = true;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        // A destroyed stream no longer resolves, but its channel may still be closing.
        if (voice->compressed && (sound == nullptr || sound->IsCompressed())) {
            // The Ogg layer closes the channel; the tick frees the voice after it.
            g_OggAudio.StopChannel(voice->sourceIndex);
            return;
        }
        // Drops any earlier error, so the report below speaks of this stop alone.
        alGetError();
        alSourceStop(voice->Source());
        ReportError("Error stopping sound %d error code %d\n", voice);
        Audio_ReleaseVoice(voice);
        return;
    }
    // A repeated soft stop does not restart the countdown, while a hard stop, handled above,
    // overtakes a soft one.
    if (voice->stopCountdown != 0) return;
    voice->stopCountdown = 1;
    voice->gain.Init(0.0f);
    // Makes the fading voice a preferred victim for StealCandidate.
    voice->priority = kSoftStopPriority;
    // The gain set above makes the product 0, so the source runs on in silence until the hard
    // stop.
    alSourcef(voice->Source(), AL_GAIN, voice->GetEffectiveGain());
}

void Audio_ReleaseVoice(CNoise* voice) {
    voice->active = false;
    voice->stopCountdown = 0;
    voice->stoppedOnRequest = false;
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    // Has to precede the buffer reset below, which empties the source's queue.
    Audio_ReportQueueBuffers(voice, voice->soundId, true);
    alSourcei(voice->Source(), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id) {
    if (Audio_NoAudio()) return;
    if (id >= kVoiceIdBase) {
        // An id that finds no voice gives null, which Audio_StopVoice ignores.
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    ForSoundOrVoice(id, [](CNoise* voice) {
        // Skips a voice already stopped hard whose Ogg channel has yet to close.
        if (!voice->stoppedOnRequest) Audio_StopVoice(voice, false);
    });
}

void Audio_StopAll(bool hard) {
    if (Audio_IsAudioOn() == 0) return;
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        Audio_StopVoice(g_Voices.Get(i), hard);
}

void Audio_PauseVoice(CNoise* voice) {
    if (Audio_NoAudio() || voice == nullptr || !voice->active || Audio_GetSound(voice->soundId) == nullptr)
        return;
    if (voice->compressed) {
        g_OggAudio.PauseChannel(voice->sourceIndex);
        return;
    }
    // Leaves a stopped or not yet started source as it is.
    if (SourceState(voice) != AL_PLAYING) return;
    alGetError();
    alSourcePause(voice->Source());
    ReportError("Error pausing sound %d error code %d\n", voice);
}

void Audio_ResumeVoice(CNoise* voice) {
    if (Audio_NoAudio() || voice == nullptr || !voice->active || Audio_GetSound(voice->soundId) == nullptr)
        return;
    if (voice->compressed) {
        g_OggAudio.ResumeChannel(voice->sourceIndex);
        return;
    }
    // Needed because playing a source that already runs would start it again from the beginning.
    if (SourceState(voice) != AL_PAUSED) return;
    alGetError();
    alSourcePlay(voice->Source());
    ReportError("Error resuming sound %d error code %d\n", voice);
}

void Audio_PauseSound(int32_t id) {
    if (Audio_IsAudioOn() != 0) ForSoundOrVoice(id, Audio_PauseVoice);
}

void Audio_ResumeSound(int32_t id) {
    if (Audio_IsAudioOn() != 0) ForSoundOrVoice(id, Audio_ResumeVoice);
}

void Audio_PauseAll() {
    if (Audio_IsAudioOn() == 0) return;
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        Audio_PauseVoice(g_Voices.Get(i));
}

void Audio_ResumeAll() {
    if (Audio_IsAudioOn() == 0) return;
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        Audio_ResumeVoice(g_Voices.Get(i));
}

// A paused voice counts as playing here.
bool Audio_IsVoicePlaying(const CNoise* voice) {
    return Sounding(voice);
}

bool Audio_IsPlaying(int32_t id) {
    if (Audio_IsAudioOn() == 0) return false;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr && Sounding(voice);
    }
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        const CNoise* voice = g_Voices.Get(i);
        // Leaves out voices in a soft stop, as Audio_FindVoice does for a voice id.
        if (voice->soundId == id && voice->stopCountdown == 0 && Sounding(voice)) return true;
    }
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (Audio_IsAudioOn() == 0) return false;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr && SourceState(voice) == AL_PAUSED;
    }
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        const CNoise* voice = g_Voices.Get(i);
        // Compressed voices are judged by their source as well. Here a paused voice in a soft stop
        // still counts, whereas asking by its voice id gives false.
        if (voice->soundId == id && voice->active && SourceState(voice) == AL_PAUSED) return true;
    }
    return false;
}

void Audio_FreeVoices() {
    // Emitters keep no pointer to a deleted voice.
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (CNoise* voice = g_Voices.Get(i); voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    // The array owns the voices, so this deletes them and ends every pointer to one.
    g_Voices.Clear();
}
