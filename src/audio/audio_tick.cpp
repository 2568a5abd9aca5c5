#include "audio/audio_tick.h"

#include "audio/audio_listener.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device_output.h"
#include "audio/device/mixer.h"
#include "audio/emitter_table.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/queue/play_queue.h"
#include "audio/recording/recording.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"

namespace {

// The tick after a soft stop's third one frees the voice's countdown for good.
constexpr int32_t kHardStopTick = 3;

void UpdateSoundFades(const cOwningArrayDelete<cAudio_Sound>& table, int64_t now) {
    for (int64_t i = 0; i < table.Length(); ++i)
        if (cAudio_Sound* sound = table.Get(i)) sound->gain.Update(now);
}

void UpdateVoice(CNoise* voice, int64_t now) {
    if (voice->stopCountdown > 0) {
        ++voice->stopCountdown;
        if (voice->stopCountdown > kHardStopTick)
            voice->stopCountdown = 0;
        else if (voice->stopCountdown == kHardStopTick)
            Audio_StopVoice(voice, true);
        return;
    }
    voice->gain.Update(now);
    if (voice->active && voice->stopCountdown == 0 && voice->sourceIndex != -1)
        alSourcef(voice->Source(), AL_GAIN, voice->GetEffectiveGain());
}

// Clears the voice; its source lets go of the sound's buffer, so that a play queue taking the slot
// plays only what it queues and the sound's buffer can be deleted with its data.
void ClearEndedVoice(CEmitter* emitter, int64_t entry, CNoise* voice) {
    voice->active = false;
    voice->stopCountdown = 0;
    voice->stoppedOnRequest = false;
    voice->emitter = nullptr;
    emitter->voices.Set(entry, nullptr);
    alSourcei(voice->Source(), AL_BUFFER, 0);
}

// Ended voices leave the emitter's list; the others get its position and velocity.
void UpdateEmitter(CEmitter* emitter) {
    for (int64_t i = 0; i < emitter->voices.Length(); ++i) {
        CNoise* voice = emitter->voices.Get(i);
        if (voice == nullptr) continue;
        if (voice->emitter != emitter) {
            // The slot was taken by a play elsewhere.
            emitter->voices.Set(i, nullptr);
            continue;
        }
        // A compressed voice's source belongs to its Ogg channel: the Ogg layer frees the voice once
        // the channel closed.
        if (!voice->compressed && !Audio_IsVoicePlaying(voice)) {
            ClearEndedVoice(emitter, i, voice);
            continue;
        }
        alGetError();
        alSource3f(voice->Source(), AL_POSITION, emitter->x, emitter->y, emitter->z);
        alSource3f(voice->Source(), AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
        const int32_t error = alGetError();
        if (error != AL_NO_ERROR) DebugConsole().Output("Error updating audio emitter %d\n", error);
    }
}

} // namespace

void Audio_Tick() {
    if (Audio_IsAudioOn() == 0) return;
    const int64_t now = Mixer_Now();
    int64_t unset = 0;
    g_LastMixTime.compare_exchange_strong(unset, now);
    g_AudioTickTime = now;
    alcCheckDevice();
    g_AudioGroupTable.Update();
    if (AudioListener* listener = Audio_GetListener()) listener->Apply();
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Tick();
    UpdateSoundFades(g_SoundAssets, now);
    UpdateSoundFades(g_BufferSounds, now);
    UpdateSoundFades(g_PlayQueues, now);
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        CNoise* voice = g_Voices.Get(i);
        if (voice->active) UpdateVoice(voice, now);
    }
    for (int64_t i = 0; i < g_Emitters.Length(); ++i)
        if (CEmitter* emitter = g_Emitters.Get(i); emitter != nullptr && emitter->active)
            UpdateEmitter(emitter);
    Audio_HandOverRecordings();
    Audio_ReportAllQueues();
    Audio_CheckError("Audio_Tick End");
}

void Audio_PollOggOnMainThread() {
    if (Audio_IsAudioOn() != 0 && g_OggAudio.PollsOnMainThread()) g_OggAudio.Tick();
}
