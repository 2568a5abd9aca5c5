/*
 * Keeps the loop flag and loop points of sounds and voices within range and passes them on to
 * playback. An id from kVoiceIdBase up changes one voice; a lower id changes the sound, whose
 * clamped value then goes to the voices playing it. Voice setters do nothing unless the voice is
 * live, and reach either the Ogg layer or the device source. The start is limited by the current
 * end and the end by the current start, so the order of calls matters when both change.
 */
#include "audio/sound/sound_loops.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"

#include <algorithm>
#include <cmath>

namespace {

// A loop point that is not a number is 0 (for an end: the end of the sound).
double NotNaN(double seconds) {
    return std::isnan(seconds) ? 0.0 : seconds;
}

} // namespace

double cAudio_Sound::GetLoopRangeEnd() const {
    return loopEnd > 0.0 ? loopEnd : length;
}

void cAudio_Sound::SetLoopStart(double seconds) {
    seconds = NotNaN(seconds);
    // With length 10 and no loop end, a start of 12 becomes 10; with a loop end of 4 it becomes 4.
    loopStart = std::min(std::max(seconds, 0.0), GetLoopRangeEnd());
}

void cAudio_Sound::SetLoopEnd(double seconds) {
    seconds = NotNaN(seconds);
    // A positive end may not fall before the start, but 0 must stay possible because it means the
    // end of the sound. With start 3 and length 10, an end of 2 becomes 3, 15 becomes 10 and -1
    // becomes 0.
    const double lower = seconds > 0.0 ? loopStart : 0.0;
    loopEnd = std::min(std::max(seconds, lower), static_cast<double>(length));
}

bool CNoise::IsLive() const {
    // A voice with a stopCountdown of 1 or more, or with no source (-1), is treated as gone even
    // while active is set. The setters below depend on this before they use the source.
    return active && stopCountdown < 1 && sourceIndex != -1;
}

double CNoise::GetLoopRangeEnd() const {
    if (!IsLive()) return 0.0;
    return loopEnd > 0.0 ? loopEnd : Audio_GetSoundLength(soundId);
}

void CNoise::SetLoopStart(double seconds) {
    if (!IsLive()) return;
    seconds = NotNaN(seconds);
    loopStart = std::min(std::max(seconds, 0.0), GetLoopRangeEnd());
    if (compressed)
        g_OggAudio.SetChannelLoopStart(sourceIndex, loopStart);
    else
        alSourceSetLoopPoint(Source(), AL_LOOP_START_SECONDS, loopStart);
}

void CNoise::SetLoopEnd(double seconds) {
    if (!IsLive()) return;
    seconds = NotNaN(seconds);
    const double lower = seconds > 0.0 ? loopStart : 0.0;
    // The length is applied last, so it wins if loopStart lies beyond it.
    loopEnd = std::min(Audio_GetSoundLength(soundId), std::max(seconds, lower));
    if (compressed)
        g_OggAudio.SetChannelLoopEnd(sourceIndex, loopEnd);
    else
        alSourceSetLoopPoint(Source(), AL_LOOP_END_SECONDS, loopEnd);
}

void CNoise::SetLoop(bool flag) {
    if (!IsLive()) return;
    loop = flag;
    if (compressed)
        g_OggAudio.SetChannelLoop(sourceIndex, flag);
    else
        alSourcei(Source(), AL_LOOPING, flag ? 1 : 0);
}

bool CNoise::GetLoop() const {
    return IsLive() && loop;
}

double CNoise::GetLoopStart() const {
    return IsLive() ? loopStart : 0.0;
}

double CNoise::GetLoopEnd() const {
    return IsLive() ? loopEnd : 0.0;
}

namespace {

// The voice of a voice id whose sound resolves and is not a play queue.
CNoise* LoopVoice(int32_t id) {
    CNoise* voice = Audio_FindVoice(id);
    // A stream marked for destruction no longer resolves, so its voices take no more loop changes
    // by voice id.
    return voice != nullptr && Audio_GetSound(voice->soundId) != nullptr && !Audio_IsQueueId(voice->soundId)
               ? voice
               : nullptr;
}

// The sound of a sound id that is not a play queue, its length worked out.
cAudio_Sound* LoopSound(int32_t id) {
    cAudio_Sound* sound = Audio_IsQueueId(id) ? nullptr : Audio_GetSound(id);
    // Called for its effect on sound->length, which the clamps read: with -1 still there, a start
    // of 5 would become -1.
    if (sound != nullptr && sound->length <= 0.0f) Audio_GetSoundLength(id);
    return sound;
}

// Matches on the sound id alone; voices that are not live are turned away by the CNoise setters.
template <typename Apply> void ForVoicesOf(int32_t id, Apply apply) {
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (CNoise* voice = g_Voices.Get(i); voice->soundId == id) apply(voice);
}

} // namespace

void Audio_SetLoop(int32_t id, bool flag) {
    if (id < kVoiceIdBase) return;
    if (CNoise* voice = LoopVoice(id)) voice->SetLoop(flag);
}

bool Audio_GetLoop(int32_t id) {
    if (id < kVoiceIdBase) return false;
    const CNoise* voice = Audio_FindVoice(id);
    return voice != nullptr && voice->GetLoop();
}

void Audio_SetLoopStart(int32_t id, double seconds) {
    if (id >= kVoiceIdBase) {
        if (CNoise* voice = LoopVoice(id)) voice->SetLoopStart(seconds);
        return;
    }
    cAudio_Sound* sound = LoopSound(id);
    if (sound == nullptr) return;
    sound->SetLoopStart(seconds);
    // Voices get the clamped value, not the caller's, and each clamps it again against its own
    // loop end.
    ForVoicesOf(id, [sound](CNoise* voice) { voice->SetLoopStart(sound->loopStart); });
}

void Audio_SetLoopEnd(int32_t id, double seconds) {
    if (id >= kVoiceIdBase) {
        if (CNoise* voice = LoopVoice(id)) voice->SetLoopEnd(seconds);
        return;
    }
    cAudio_Sound* sound = LoopSound(id);
    if (sound == nullptr) return;
    sound->SetLoopEnd(seconds);
    ForVoicesOf(id, [sound](CNoise* voice) { voice->SetLoopEnd(sound->loopEnd); });
}

double Audio_GetLoopStart(int32_t id) {
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->GetLoopStart() : 0.0;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->loopStart : 0.0;
}

double Audio_GetLoopEnd(int32_t id) {
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->GetLoopEnd() : 0.0;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->loopEnd : 0.0;
}
