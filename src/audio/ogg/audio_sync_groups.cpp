/*
 * Gates the sync-group calls on the audio state and hands them to g_OggAudio, which owns the
 * groups; nothing is stored here. While audio is off, commands are dropped and queries answer -1,
 * -1.0 or false. Playing a sound in a group does more: the sound is looked up by id and must
 * exist, be compressed and have its audio group loaded before the Ogg layer sees it.
 */
#include "audio/ogg/audio_sync_groups.h"

#include "audio/audio_system.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "base/console/console.h"

namespace {

bool On() {
    return !Audio_NoAudio() && Audio_IsAudioOn() != 0;
}

} // namespace

int32_t Audio_CreateSyncGroup(bool looping) {
    if (!On()) return -1;
    const int32_t group = g_OggAudio.CreateSyncGroup(looping);
    Audio_CheckError("Audio_CreateSyncGroup");
    return group;
}

void Audio_DestroySyncGroup(int32_t group) {
    if (On()) g_OggAudio.DestroySyncGroup(group);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!On()) return -1;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole().Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsCompressed()) {
        DebugConsole().Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    // sound->group is the sound's audio group, which has nothing to do with the sync group id
    // passed in.
    if (!g_AudioGroupTable.IsLoaded(sound->group)) {
        DebugConsole().Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    // PlaySound refuses a streamed sound with a null path, so the path is looked up first; the
    // lookup stays silent because PlaySound prints the refusal.
    if (sound->streamed) Ogg_ResolveStreamPath(sound, false);
    return g_OggAudio.PlaySound(sound, nullptr, group);
}

void Audio_StartSyncGroup(int32_t group) {
    if (On()) g_OggAudio.StartSyncGroup(group);
}

void Audio_PauseSyncGroup(int32_t group) {
    if (On()) g_OggAudio.PauseSyncGroup(group);
}

void Audio_ResumeSyncGroup(int32_t group) {
    if (On()) g_OggAudio.ResumeSyncGroup(group);
}

void Audio_StopSyncGroup(int32_t group) {
    if (On()) g_OggAudio.StopSyncGroup(group);
}

double Audio_GetSyncGroupTrackPos(int32_t group) {
    return On() ? g_OggAudio.GetSyncGroupTrackPos(group) : -1.0;
}

bool Audio_IsSyncGroupPlaying(int32_t group) {
    return On() && g_OggAudio.IsSyncGroupPlaying(group);
}

bool Audio_IsSyncGroupPaused(int32_t group) {
    return On() && g_OggAudio.IsSyncGroupPaused(group);
}
