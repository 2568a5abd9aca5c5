/*
 * Finds the group of a sound or voice, lists the sounds of a group and stops its voices, all by
 * comparing the group field of sound table entries.
 */
#include "audio/sound/audio_group_queries.h"

#include "audio/audio_system.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"

int32_t Audio_GetSoundGroup(int32_t id) {
    // An id from kVoiceIdBase up is swapped for the sound its voice plays; an unknown voice goes
    // on to the sound lookup as -1.
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        id = voice != nullptr ? voice->soundId : -1;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->group : -1;
}

std::vector<int32_t> Audio_GetGroupAssets(int32_t group) {
    // Indices are table positions, so empty slots leave gaps in the list.
    std::vector<int32_t> assets;
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i)
        if (const cAudio_Sound* sound = g_SoundAssets.Get(i); sound != nullptr && sound->group == group)
            assets.push_back(static_cast<int32_t>(i));
    return assets;
}

void Audio_StopGroup(int32_t group) {
    if (Audio_IsAudioOn() == 0) return;
    for (int64_t i = 0; i < g_Voices.Length(); ++i) {
        CNoise* voice = g_Voices.Get(i);
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (voice->active && sound != nullptr && sound->group == group) Audio_StopVoice(voice, false);
    }
}
