// SOggThread: one streaming thread and its channels. Thread t of n serves the voice slots t, t + n,
// t + 2n ..., channel i serving slot t + i x n. The main thread posts requests under the record's
// "OggMutex"; the thread takes them at the start of each poll (every 16 ms, or as long as a poll
// takes) and decodes without the lock. When the thread cannot be made (or the layer is told to run
// without threads), the main thread polls the channels itself from the audio tick.
#pragma once

#include "audio/ogg/ogg_channel.h"
#include "audio/ogg/ogg_messages.h"
#include "base/threads/mutex.h"
#include "base/threads/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CNoise;
class cAudio_Sound;

class SOggThread {
  public:
    SOggThread() = default;
    ~SOggThread() { Terminate(); }
    SOggThread(const SOggThread&) = delete;
    SOggThread& operator=(const SOggThread&) = delete;

    // Makes count channels on their slots' sources and starts the thread ("OggThread", time
    // critical), or chooses main-thread polling (with a line, when the thread could not be made).
    // False, and nothing made, when the last channel's slot would not be below the voice count.
    bool Start(int32_t index, int32_t threadCount, int32_t count, int32_t voiceCount, bool withoutThread);
    // Sets the terminate request, waits for the thread, closes and frees the channels.
    void Terminate();

    // Requests (main thread). A new request replaces one not yet taken.
    void RequestPlay(int32_t channel, cAudio_Sound* sound, const CNoise* voice);
    void RequestSeek(int32_t channel, double seconds);
    void RequestStop(int32_t channel);
    // Marks (or unmarks) a start not yet taken as one that begins paused.
    void SetPausePending(int32_t channel, bool flag);
    void SetLoop(int32_t channel, bool flag);
    void SetLoopStart(int32_t channel, double seconds);
    void SetLoopEnd(int32_t channel, double seconds);
    void Lock() { messages.Lock(); }
    void Unlock() { messages.Unlock(); }
    // Prints the pending messages; a record polled from the main thread is polled here when more
    // than 15 ms passed since its last poll (by the mixer's clock).
    void FlushMessages();

    // One pass over the channels; true when the thread must end.
    bool Poll();

    bool IsCreated() const { return created; }
    bool PollsOnMainThread() const { return mainThreadPolling; }
    int32_t ChannelCount() const { return channelCount; }
    SOggChannel& Channel(int32_t i) { return *channels[static_cast<size_t>(i)]; }

    OggMessages messages;

  private:
    static int ThreadMain(Thread* thread);

    std::unique_ptr<std::unique_ptr<SOggChannel>[]> channels;
    int32_t channelCount = 0;
    int32_t firstSlot = 0;
    bool created = false;
    bool mainThreadPolling = false;
    bool terminate = false; // guarded by the lock
    int64_t lastPollTime = 0;
    Mutex termMutex{"TermMutex"};
    Thread thread;
};
