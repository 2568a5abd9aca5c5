// COggAudio: the Ogg layer. Sounds kept compressed in memory and sounds streamed from their own file
// play through it: voice slot s is served by streaming thread s mod 4, channel s div 4, each thread
// started the first time one of its slots plays. The audio tick prints what the threads left, frees
// the voices whose channels closed and the streams whose destruction is pending. Main thread only.
#pragma once

#include "audio/ogg/ogg_sync_group.h"
#include "audio/ogg/ogg_thread.h"

#include <cstdint>
#include <memory>
#include <vector>

class CNoise;
class IntegrityReport;
class cAudio_Sound;

class COggAudio {
  public:
    // threads streaming threads (none started yet) for voices voice slots.
    void Init(int32_t threads, int32_t voices);
    // Ends and frees every thread and every sync group.
    void Reset();

    // Group -1: starts the compressed sound on the voice's channel; answers the channel's index in
    // its thread, or -1 for a streamed sound without a file. Another group: adds the sound to that
    // sync group (its member index or -1), 0 for a group that does not exist.
    int32_t PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t group);
    void PauseChannel(int32_t slot);
    void ResumeChannel(int32_t slot);
    void StopChannel(int32_t slot);
    void SeekChannel(int32_t slot, double seconds);
    void SetChannelLoop(int32_t slot, bool flag);
    void SetChannelLoopStart(int32_t slot, double seconds);
    void SetChannelLoopEnd(int32_t slot, double seconds);
    // The slot's channel when its thread exists, else null.
    SOggChannel* FindChannel(int32_t slot);
    // The slot's thread, started on demand (null when it cannot be), and the channel's index in it.
    SOggThread* GetThreadForSlot(int32_t slot, int32_t* channel);
    // Whether a thread record is polled from the main thread.
    bool PollsOnMainThread() const;

    // The per-tick service (messages, main-thread polls, voices of closed channels, streams).
    void Tick();
    // The integrity rules of the threads, their channels and the sync groups (ogg_integrity.cpp): counts
    // against the arrays, each channel on its slot's source, each member's sound still a sound.
    void CheckIntegrity(IntegrityReport& report);

    // Sync groups: a new group in the lowest free slot (-1 when its thread cannot be made).
    [[nodiscard]] int32_t CreateSyncGroup(bool looping);
    void DestroySyncGroup(int32_t group);
    SOggSyncGroup* GetSyncGroup(int32_t group);
    // Seconds, -1 for a group that does not exist.
    double GetSyncGroupTrackPos(int32_t group);
    // The group's state (0 for a group that does not exist).
    int32_t GetSyncGroupState(int32_t group);
    // Commands posted to an existing group (play only when it has members); nothing otherwise.
    void StartSyncGroup(int32_t group);
    void PauseSyncGroup(int32_t group);
    void ResumeSyncGroup(int32_t group);
    void StopSyncGroup(int32_t group);
    // False for a group that does not exist.
    bool IsSyncGroupPlaying(int32_t group);
    bool IsSyncGroupPaused(int32_t group);
    // Whether a sync group may read the data of a sound of the audio group (SOggSyncGroup::ReadsAudioGroup).
    bool SyncGroupsRead(int32_t audioGroup);
    // Posts a stop to every such group: its members close at its next pass.
    void StopSyncGroupsReading(int32_t audioGroup);
    // One past the highest slot ever used.
    int32_t SyncGroupHighWater() const { return m_syncHighWater; }

    // Fills a sound's length, rate, channel count and total frames from its Ogg data or file, after
    // resolving a streamed sound's missing path (silently). Nothing for a sound whose audio group is
    // not loaded.
    void EnsureSoundInfo(cAudio_Sound* sound);

    // Set before the first play, no streaming thread is made: the tick polls every channel (the
    // tests run decoding, mixing and the tick in lock-step this way).
    bool withoutThreads = false;
    // The group the debug overlay's sync-group panel shows.
    int32_t debugGroup = 0;

  private:
    void ReadSoundInfo(cAudio_Sound* sound);
    bool IsStreamPlaying(const cAudio_Sound* stream);

    std::vector<std::unique_ptr<SOggThread>> m_threads;
    std::vector<std::unique_ptr<SOggSyncGroup>> m_syncGroups; // capacity grows by 8
    int32_t m_syncHighWater = 0;
    int32_t m_threadCount = 0;
    int32_t m_channelCount = 0;
    int32_t m_voiceCount = 0;
};

extern COggAudio g_OggAudio;

// A streamed sound without a path gets the game-folder path of its file when that file exists; false
// (with "can't find file for %s at %s" when asked to say so) when it does not.
bool Ogg_ResolveStreamPath(cAudio_Sound* sound, bool say);

// Decodes a whole Ogg sound into a new device buffer (its samples in memory-manager memory, which the
// caller gives to the buffer); 0 when it cannot.
int32_t DecompressOgg(cAudio_Sound* sound);
