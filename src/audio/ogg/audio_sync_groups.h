// The sync-group entry points of the audio built-ins: each checks that audio is on and forwards to
// the Ogg layer's groups. An id that names no group does nothing (or answers its neutral result).
// Main thread only.
#pragma once

#include <cstdint>

int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t group);
// The member index, -1 when refused (with a line saying why), 0 for a group that does not exist.
[[nodiscard]] int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
double Audio_GetSyncGroupTrackPos(int32_t group);
bool Audio_IsSyncGroupPlaying(int32_t group);
bool Audio_IsSyncGroupPaused(int32_t group);
