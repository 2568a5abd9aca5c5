/*
 * Stores gain, pitch and listener mask on a sound or a voice and sends the resulting values to the
 * device sources. Ids from kVoiceIdBase up take the voice branch, lower ids the sound branch,
 * which reaches every live voice of that sound. A gain change with ms 0 is sent at once, while a
 * fade only sets the ramp here and sends nothing.
 */
#include "audio/sound/sound_params.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/mixer.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"

#include <algorithm>
#include <cmath>

namespace {

// The live voices of a sound, in table order.
template <typename Action> void ForLiveVoicesOf(int32_t soundId, Action action) {
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (CNoise* voice = g_Voices.Get(i); voice->soundId == soundId && voice->IsLive()) action(voice);
}

void PushGain(CNoise* voice) {
    // Sends the effective gain rather than the voice's own, so that a change to the sound's gain
    // is heard as well.
    alSourcef(voice->Source(), AL_GAIN, voice->GetEffectiveGain());
}

} // namespace

void Audio_SetSoundGain(int32_t id, float gain, int32_t ms) {
    if (Audio_IsAudioOn() == 0) return;
    // Written as a comparison because NaN fails it and becomes 0; std::max(gain, 0.0f) would
    // return the NaN.
    gain = gain > 0.0f ? gain : 0.0f;
    if (id >= kVoiceIdBase) {
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, ms);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    if (ms != 0)
        sound->gain.Set(gain, ms, Mixer_Now());
    else
        Audio_SetSoundGainNow(id, gain);
}

void Audio_SetSoundGainNow(int32_t id, float gain) {
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    // The ramp takes the new value before the push, since the push reads the gain back through
    // each voice.
    sound->gain.Set(gain, 0, Mixer_Now());
    ForLiveVoicesOf(id, PushGain);
}

void Audio_SetVoiceGain(CNoise* voice, float gain, int32_t ms) {
    if (voice == nullptr || Audio_NoAudio()) return;
    gain = gain > 0.0f ? gain : 0.0f;
    if (ms != 0)
        voice->gain.Set(gain, ms, Mixer_Now());
    else
        voice->SetGainNow(gain);
}

void CNoise::SetGainNow(float value) {
    gain.Set(value, 0, Mixer_Now());
    // A voice that is not live keeps the new gain, but no source is touched.
    if (IsLive()) PushGain(this);
}

float Audio_GetSoundGain(int32_t id) {
    if (Audio_IsAudioOn() == 0) return 0.0f;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->gain.Get() : 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain.Get() : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (Audio_IsAudioOn() == 0) return;
    // A pitch that is not a number changes nothing.
    if (std::isnan(pitch)) return;
    // std::clamp would let NaN through, hence the check before it. A pitch of 0 becomes 0.0039 and
    // 1000 becomes 256.
    pitch = std::clamp(pitch, 0.0039f, 256.0f);
    const auto push = [](CNoise* voice) { alSourcef(voice->Source(), AL_PITCH, voice->GetEffectivePitch()); };
    if (id >= kVoiceIdBase) {
        CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr) return;
        voice->pitch = pitch;
        // The pitch is stored even when the voice has no source to send it to.
        if (voice->sourceIndex != -1) push(voice);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    sound->pitch = pitch;
    ForLiveVoicesOf(id, push);
}

float Audio_GetSoundPitch(int32_t id) {
    // The fallback is 1, the neutral pitch, where Audio_GetSoundGain falls back to 0.
    if (Audio_IsAudioOn() == 0) return 1.0f;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->pitch : 1.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

void Audio_SetSoundListenerMask(int32_t id, int32_t mask) {
    // cAudio_Sound has no mask field, so the mask is kept per voice and sound ids are turned away.
    if (Audio_IsAudioOn() == 0 || id < kVoiceIdBase) return;
    CNoise* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    voice->listenerMask = mask;
    alSourceSetListenerMask(voice->Source(), mask);
}

int32_t Audio_GetSoundListenerMask(int32_t id) {
    if (Audio_IsAudioOn() == 0 || id < kVoiceIdBase) return 1;
    const CNoise* voice = Audio_FindVoice(id);
    return voice != nullptr ? voice->listenerMask : 1;
}
