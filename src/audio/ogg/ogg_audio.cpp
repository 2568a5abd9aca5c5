/*
 * Spreads voice slots over a fixed number of streaming threads and keeps the table of sync groups.
 * Init must size the thread table first; until then slot lookups answer null. Channel calls reach
 * their thread through GetThreadForSlot and mostly leave it a request, while pause and resume act
 * on the device source at once when its state allows. Tick then picks up on the main thread what
 * the streaming side finished: messages, closed channels, unused streams and ended groups. A sync
 * group's id is its index in m_syncGroups, so entries are emptied in place and not erased.
 */
#include "audio/ogg/ogg_audio.h"

#include "audio/device/al.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"

#include <algorithm>

COggAudio g_OggAudio;

namespace {

// The preset matters: alGetSourcei leaves the value alone when it fails, so a bad source reads as
// neither playing nor paused.
int32_t SourceState(uint32_t source) {
    int32_t state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

} // namespace

void COggAudio::Init(int32_t threads, int32_t voices) {
    // The records are made aside: a refusal leaves the layer as it was.
    std::vector<std::unique_ptr<SOggThread>> made;
    // A negative count cast to size_t would be a huge reservation, hence the clamp to 0.
    made.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int32_t i = 0; i < threads; ++i)
        made.push_back(std::make_unique<SOggThread>());
    // The former records now sit in made and are destroyed on return.
    m_threads.swap(made);
    m_threadCount = threads;
    m_voiceCount = voices;
    // Rounded down so that every thread gets the same number of channels: 130 voices on 4 threads
    // give 128 channels, 32 each. The test for 0 threads avoids a division by zero.
    m_channelCount = threads > 0 ? voices - voices % threads : 0;
}

// With m_threadCount back at 0, slot lookups answer null before they index the emptied vector.
void COggAudio::Reset() {
    m_threads.clear();
    m_syncGroups.clear();
    m_syncHighWater = 0;
    m_threadCount = 0;
    m_channelCount = 0;
    m_voiceCount = 0;
}

// With 4 threads, slot 10 is channel 2 of thread 2. The thread is started here at its first use; a
// start that fails answers null and is tried again on the next call. The last test turns away
// slots left over by the rounding in Init.
SOggThread* COggAudio::GetThreadForSlot(int32_t slot, int32_t* channel) {
    if (slot < 0 || m_threadCount <= 0) return nullptr;
    const int32_t index = slot % m_threadCount;
    *channel = slot / m_threadCount;
    SOggThread* thread = m_threads[static_cast<size_t>(index)].get();
    if (!thread->IsCreated() &&
        !thread->Start(index, m_threadCount, m_channelCount / m_threadCount, m_voiceCount, withoutThreads))
        return nullptr;
    return *channel < thread->ChannelCount() ? thread : nullptr;
}

// Same mapping as GetThreadForSlot, but a thread that is not created yet answers null and is not
// started, so this suits code that only looks.
SOggChannel* COggAudio::FindChannel(int32_t slot) {
    if (slot < 0 || m_threadCount <= 0) return nullptr;
    SOggThread* thread = m_threads[static_cast<size_t>(slot % m_threadCount)].get();
    const int32_t index = slot / m_threadCount;
    return thread->IsCreated() && index < thread->ChannelCount() ? &thread->Channel(index) : nullptr;
}

bool COggAudio::PollsOnMainThread() const {
    for (const std::unique_ptr<SOggThread>& thread : m_threads)
        if (thread->IsCreated() && thread->PollsOnMainThread()) return true;
    return false;
}

int32_t COggAudio::PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t group) {
    if (sound->streamed && sound->path == nullptr) {
        DebugConsole().Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                              sound->fileName != nullptr ? sound->fileName : "");
        return -1;
    }
    // This branch comes before the voice is touched, because sounds added to a sync group come
    // with a null voice.
    if (group != -1) {
        SOggSyncGroup* target = GetSyncGroup(group);
        return target != nullptr ? target->AddSound(sound) : 0;
    }
    int32_t channel = 0;
    SOggThread* thread = GetThreadForSlot(voice->sourceIndex, &channel);
    if (thread != nullptr) thread->RequestPlay(channel, sound, voice);
    return channel;
}

void COggAudio::PauseChannel(int32_t slot) {
    int32_t channel = 0;
    SOggThread* thread = GetThreadForSlot(slot, &channel);
    if (thread == nullptr) return;
    // alSourcePause has no effect on a source that is not playing, such as one whose start has not
    // been served yet. In that case the pause is left with the thread as pending.
    const int32_t state = SourceState(thread->Channel(channel).Source());
    if (state == AL_PLAYING)
        alSourcePause(thread->Channel(channel).Source());
    else if (state != AL_PAUSED)
        thread->SetPausePending(channel, true);
}

void COggAudio::ResumeChannel(int32_t slot) {
    int32_t channel = 0;
    SOggThread* thread = GetThreadForSlot(slot, &channel);
    if (thread == nullptr) return;
    const int32_t state = SourceState(thread->Channel(channel).Source());
    // The mirror of PauseChannel: a paused source goes on, and one that is not running loses its
    // pending pause. A playing source is left alone, since alSourcePlay would restart it from the
    // beginning.
    if (state == AL_PAUSED) {
        alSourcePlay(thread->Channel(channel).Source());
    } else if (state != AL_PLAYING) {
        thread->SetPausePending(channel, false);
    }
}

void COggAudio::StopChannel(int32_t slot) {
    int32_t channel = 0;
    if (SOggThread* thread = GetThreadForSlot(slot, &channel)) thread->RequestStop(channel);
}

void COggAudio::SeekChannel(int32_t slot, double seconds) {
    int32_t channel = 0;
    if (SOggThread* thread = GetThreadForSlot(slot, &channel)) thread->RequestSeek(channel, seconds);
}

void COggAudio::SetChannelLoop(int32_t slot, bool flag) {
    int32_t channel = 0;
    if (SOggThread* thread = GetThreadForSlot(slot, &channel)) thread->SetLoop(channel, flag);
}

void COggAudio::SetChannelLoopStart(int32_t slot, double seconds) {
    int32_t channel = 0;
    if (SOggThread* thread = GetThreadForSlot(slot, &channel)) thread->SetLoopStart(channel, seconds);
}

void COggAudio::SetChannelLoopEnd(int32_t slot, double seconds) {
    int32_t channel = 0;
    if (SOggThread* thread = GetThreadForSlot(slot, &channel)) thread->SetLoopEnd(channel, seconds);
}

bool COggAudio::IsStreamPlaying(const cAudio_Sound* stream) {
    for (const std::unique_ptr<SOggThread>& thread : m_threads) {
        if (!thread->IsCreated()) continue;
        OggLock lock(&thread->messages);
        for (int32_t i = 0; i < thread->ChannelCount(); ++i) {
            const SOggChannel& channel = thread->Channel(i);
            // The requested sound counts too: a start that was posted but not yet taken up still
            // needs its stream.
            if (channel.active && (channel.sound == stream || channel.requestedSound == stream)) return true;
        }
    }
    for (const std::unique_ptr<SOggSyncGroup>& group : m_syncGroups)
        if (group != nullptr && group->Uses(stream)) return true;
    return false;
}

void COggAudio::Tick() {
    for (const std::unique_ptr<SOggThread>& thread : m_threads) {
        if (!thread->IsCreated()) continue;
        thread->FlushMessages();
        for (int32_t i = 0; i < thread->ChannelCount(); ++i) {
            SOggChannel& channel = thread->Channel(i);
            // Channel i of a thread serves a slot m_threadCount higher than channel i - 1, so the
            // first slot beyond the voice table ends the thread's scan.
            if (channel.voiceSlot >= g_Voices.Length()) break;
            CNoise* voice = g_Voices.Get(channel.voiceSlot);
            if (!voice->active || !voice->compressed) continue;
            bool closed = false;
            {
                // The lock covers just this read of active and is let go before Audio_ReleaseVoice
                // runs.
                OggLock lock(&thread->messages);
                closed = !channel.active;
            }
            if (closed) Audio_ReleaseVoice(voice);
        }
    }
    for (int64_t i = g_StreamSounds.Length() - 1; i >= 0; --i) {
        const cAudio_Sound* stream = g_StreamSounds.Get(i);
        // A stream marked for destruction stays in the table until no channel and no sync group
        // uses it; the test is repeated each tick.
        if (stream != nullptr && stream->destroyPending && !IsStreamPlaying(stream))
            g_StreamSounds.ClearAt(i);
    }
    for (size_t i = 0; i < m_syncGroups.size(); ++i) {
        SOggSyncGroup* group = m_syncGroups[i].get();
        if (group == nullptr) continue;
        group->TakeGains();
        // A true answer ends the group. Its entry becomes null, which keeps the other groups' ids
        // valid and lets CreateSyncGroup reuse the slot.
        if (group->FlushMessages()) m_syncGroups[i].reset();
    }
}

int32_t COggAudio::CreateSyncGroup(bool looping) {
    constexpr size_t kStep = 8;
    int32_t slot = 0;
    // Stops at the first freed slot, or at the high-water mark when there is none. With slots 0 to
    // 7 all taken, slot becomes 8, equals the size, and the table grows to 16.
    while (slot < m_syncHighWater && m_syncGroups[static_cast<size_t>(slot)] != nullptr)
        ++slot;
    if (static_cast<size_t>(slot) == m_syncGroups.size()) m_syncGroups.resize(m_syncGroups.size() + kStep);
    auto group = std::make_unique<SOggSyncGroup>(looping);
    // A group gets as many members at most as a streaming thread has channels, 32 for 128 channels
    // on 4 threads.
    const int32_t capacity = m_threadCount > 0 ? m_channelCount / m_threadCount : 0;
    // The group is stored only after it has started, so a failure leaves the slot free and the
    // high-water mark unchanged.
    if (!group->Start(slot, capacity, withoutThreads)) return -1;
    m_syncGroups[static_cast<size_t>(slot)] = std::move(group);
    m_syncHighWater = std::max(m_syncHighWater, slot + 1);
    return slot;
}

// Null both for an id outside the table and for an emptied slot; the other group calls rely on
// this check.
SOggSyncGroup* COggAudio::GetSyncGroup(int32_t group) {
    return group >= 0 && static_cast<size_t>(group) < m_syncGroups.size()
               ? m_syncGroups[static_cast<size_t>(group)].get()
               : nullptr;
}

// The high-water mark stays, and the id may be given to the next group created.
void COggAudio::DestroySyncGroup(int32_t group) {
    if (GetSyncGroup(group) != nullptr) m_syncGroups[static_cast<size_t>(group)].reset();
}

double COggAudio::GetSyncGroupTrackPos(int32_t group) {
    SOggSyncGroup* target = GetSyncGroup(group);
    return target != nullptr ? target->TrackPosition() : -1.0;
}

int32_t COggAudio::GetSyncGroupState(int32_t group) {
    SOggSyncGroup* target = GetSyncGroup(group);
    return target != nullptr ? target->GetState() : 0;
}

void COggAudio::StartSyncGroup(int32_t group) {
    if (SOggSyncGroup* target = GetSyncGroup(group)) target->Post(SYNC_PLAY);
}

void COggAudio::PauseSyncGroup(int32_t group) {
    if (SOggSyncGroup* target = GetSyncGroup(group)) target->Post(SYNC_PAUSE);
}

void COggAudio::ResumeSyncGroup(int32_t group) {
    if (SOggSyncGroup* target = GetSyncGroup(group)) target->Post(SYNC_RESUME);
}

void COggAudio::StopSyncGroup(int32_t group) {
    if (SOggSyncGroup* target = GetSyncGroup(group)) target->Post(SYNC_STOP);
}

bool COggAudio::SyncGroupsRead(int32_t audioGroup) {
    for (const std::unique_ptr<SOggSyncGroup>& group : m_syncGroups)
        if (group != nullptr && group->ReadsAudioGroup(audioGroup)) return true;
    return false;
}

// Only posts the stops, so groups may still be reading when this returns; SyncGroupsRead can be
// asked again to learn when they are done.
void COggAudio::StopSyncGroupsReading(int32_t audioGroup) {
    for (const std::unique_ptr<SOggSyncGroup>& group : m_syncGroups)
        if (group != nullptr && group->ReadsAudioGroup(audioGroup)) group->Post(SYNC_STOP);
}

// State 1 is playing and 2 is paused; a group that does not exist has state 0 and is neither.
bool COggAudio::IsSyncGroupPlaying(int32_t group) {
    return GetSyncGroupState(group) == 1;
}

bool COggAudio::IsSyncGroupPaused(int32_t group) {
    return GetSyncGroupState(group) == 2;
}
