// SOggSyncGroup: compressed sounds that play sample-aligned on one device source. The group's thread
// ("Ogg Sync Thread") decodes one 16 KB block of every member per buffer it refills and mixes them,
// each with its own gain ramped across the block, into the group's 16-bit buffer; so the members
// cannot drift apart. The main thread adds members and posts commands (play, pause, resume, stop),
// which the thread takes at its next pass (every 16 ms). Members play in member 0's format and rate.
#pragma once

#include "audio/ogg/ogg_channel.h"
#include "audio/ogg/ogg_messages.h"
#include "base/threads/mutex.h"
#include "base/threads/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

class cAudio_Sound;

enum SyncGroupCommand : int32_t {
    SYNC_NONE = 0,
    SYNC_STOP = 1,
    SYNC_PLAY = 2,
    SYNC_PAUSE = 3,
    SYNC_RESUME = 4,
};

class SOggSyncGroup {
  public:
    explicit SOggSyncGroup(bool looping) : loop(looping) {}
    // Ends the thread and frees the source, the buffers and the members.
    ~SOggSyncGroup();
    SOggSyncGroup(const SOggSyncGroup&) = delete;
    SOggSyncGroup& operator=(const SOggSyncGroup&) = delete;

    // capacity members, the block, the source and its two buffers, and the thread (below normal);
    // without the block, or without a thread (when it cannot be made, with a line), everything is let
    // go again: false.
    // withoutThread: the caller runs the passes (tests).
    [[nodiscard]] bool Start(int32_t slot, int32_t capacity, bool withoutThread);
    // The next member (its index), or -1 with a line when the group is full or the sound's channels or
    // rate differ from member 0's.
    int32_t AddSound(cAudio_Sound* sound);
    // A command replaces one not yet taken; play only with members.
    void Post(int32_t command);
    // 0 stopped, 1 playing, 2 paused: the command waiting, else the source.
    int32_t GetState();
    // One pass of the thread; true when the thread must end.
    bool Pass();
    // Gives each member its sound's current gain (main thread, each tick).
    void TakeGains();
    // Prints the text the thread left; answers the failed flag.
    bool FlushMessages();
    // Seconds: (position + the source's offset) / member 0's rate.
    double TrackPosition();
    // Whether a member was given the sound (it stays referred to until the group is destroyed).
    bool Uses(const cAudio_Sound* sound);
    // Whether the thread may read the data of a member whose sound is of the audio group: a member is
    // open or about to open, or a play is waiting or being started. A stop ends that at its pass.
    bool ReadsAudioGroup(int32_t audioGroup);

    // out[i] += (g0 + (g1 - g0) i / n) in[i], truncated, held to -32767..32767; n = bytes / 2. A NaN
    // gain leaves out[i] as it is.
    static void MixBlock(int16_t* out, const int16_t* in, int32_t bytes, float g0, float g1);

    int32_t MemberCount() const { return added; }
    int32_t Capacity() const { return capacity; }
    SOggChannel& Member(int32_t i) { return *members[static_cast<size_t>(i)]; }
    uint32_t Source() const { return source; }
    int32_t Fails() const { return fails.load(); }
    int64_t Position();

    OggMessages messages;

  private:
    static int ThreadMain(Thread* thread);
    bool StartPlay();
    void MixMembers(int16_t* out);
    void UpdatePosition();
    void Refill();
    void CloseMember(SOggChannel& member);
    // Every member closed and inactive (under the lock).
    void CloseMembers();
    // Lets go of whatever Start made so far (a source or buffers not made yet are skipped).
    void Release();

    std::unique_ptr<std::unique_ptr<SOggChannel>[]> members;
    int32_t capacity = 0;
    int32_t added = 0;     // written under the lock once the member is filled
    int32_t takenCount = 0; // one past the highest member with a sound, as the pass took them
    int32_t playCount = 0;  // members of the current play
    int32_t groupIndex = 0;
    int64_t position = 0;
    std::atomic<int32_t> fails{0}; // read by the overlay
    int32_t rate = 44100;
    int32_t format = 0;
    bool failed = false;
    bool terminate = false;
    int32_t command = SYNC_NONE;
    int32_t acting = SYNC_NONE; // the command the thread's pass acts on (under the lock)
    bool loop;
    uint8_t* block = nullptr;
    int16_t* halves[2] = {nullptr, nullptr};
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    int32_t currentHalf = 0;
    bool created = false;
    bool threadRunning = false;
    Mutex termMutex{"TermMutex"};
    Thread thread;
};
