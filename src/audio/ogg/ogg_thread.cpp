/*
 * Runs a group of streaming channels by handing requests from the main thread to a repeated
 * polling pass. The request methods write a channel's fields under the messages lock; Poll copies
 * and clears them under the same lock, then opens, seeks, stops and refills from its copy. Poll
 * runs on the worker thread or, without one, from FlushMessages on the main thread. Start must
 * succeed before a channel is named, and Terminate has a last pass close the channels before it
 * frees them.
 */
#include "audio/ogg/ogg_thread.h"

#include "audio/ogg/ogg_period.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/mixer.h"
#include "audio/sound/audio_sound.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "base/threads/thread.h"

#include <algorithm>
#include <cfloat>

namespace {

constexpr int64_t kMainThreadPollUs = 15000;

} // namespace

bool SOggThread::Start(int32_t index, int32_t threadCount, int32_t count, int32_t voiceCount,
                       bool withoutThread) {
    // The last channel's slot must exist. With index 1, 4 threads and 3 channels it is 2 * 4 + 1 =
    // 9, so at least 10 voices are needed.
    if (count <= 0 || (count - 1) * threadCount + index >= voiceCount) return false;
    // Built in a local array, so a failed Init returns with the members untouched and the channels
    // made so far freed.
    auto made = std::make_unique<std::unique_ptr<SOggChannel>[]>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = index + i * threadCount;
        made[static_cast<size_t>(i)] = std::make_unique<SOggChannel>();
        // A channel whose buffers the heap refused (answered null) starts no thread: the next play tries
        // again.
        if (!made[static_cast<size_t>(i)]->Init(static_cast<int32_t>(Audio_GetSource(slot)))) return false;
        made[static_cast<size_t>(i)]->voiceSlot = slot;
    }
    // The worker may poll as soon as it starts, so the channels, their count and the terminate
    // flag are set before that.
    firstSlot = index;
    channelCount = count;
    channels = std::move(made);
    terminate = false;
    thread.termMutex = &termMutex;
    mainThreadPolling = withoutThread;
    if (!withoutThread && !thread.Start(ThreadMain, this, "OggThread", 2)) {
        // A failed thread start is not a failed Start: the channels stay, and FlushMessages drives
        // them from now on.
        DebugConsole().Output("Error %d creating ogg thread, swapping to main thread polling\n",
                              static_cast<int>(thread.lastError));
        mainThreadPolling = true;
    }
    lastPollTime = Mixer_Now();
    created = true;
    return true;
}

void SOggThread::Terminate() {
    // Makes a repeated call harmless, such as the destructor's after an explicit Terminate.
    if (!created) return;
    {
        OggLock lock(&messages);
        terminate = true;
    }
    // Either way a pass that sees terminate closes the channels. Freeing them before Wait returns
    // would pull them from under a running pass.
    if (mainThreadPolling)
        Poll();
    else
        thread.Wait();
    channels.reset();
    channelCount = 0;
    created = false;
}

int SOggThread::ThreadMain(Thread* record) {
    auto* self = static_cast<SOggThread*>(record->argument);
    Ogg_RunPasses([self] { return self->Poll(); });
    return 0;
}

void SOggThread::RequestPlay(int32_t index, cAudio_Sound* sound, const CNoise* voice) {
    SOggChannel& channel = Channel(index);
    OggLock lock(&messages);
    // Plain assignment drops any request still waiting; the option bits are then added to this
    // start. The lock keeps Poll from taking a half-filled request.
    channel.request = OGG_REQUEST_START;
    channel.startOffsetSeconds = static_cast<float>(voice->GetStartOffset());
    if (channel.startOffsetSeconds > 0.0f) channel.request |= OGG_REQUEST_OFFSET;
    if (voice->loop) channel.request |= OGG_REQUEST_LOOP;
    channel.requestedLoopStart = voice->loopStart;
    channel.requestedLoopEnd = voice->loopEnd;
    channel.requestedSound = sound;
    channel.active = true;
    alBufferSetLabel(channel.buffers[0], sound->fileName);
    alBufferSetLabel(channel.buffers[1], sound->fileName);
}

void SOggThread::RequestSeek(int32_t index, double seconds) {
    SOggChannel& channel = Channel(index);
    OggLock lock(&messages);
    // Added to the pending bits, not assigned, so a seek posted before a start is taken changes
    // where that start begins.
    channel.request |= OGG_REQUEST_OFFSET;
    // Held to FLT_MAX because converting a double beyond float's range is undefined.
    channel.startOffsetSeconds = static_cast<float>(std::min(seconds, static_cast<double>(FLT_MAX)));
}

void SOggThread::RequestStop(int32_t index) {
    OggLock lock(&messages);
    // Replaces a start not yet taken, so that sound is never opened. Poll compares for exactly
    // this value, so no other bit may be set with it.
    Channel(index).request = OGG_REQUEST_STOP;
}

void SOggThread::SetPausePending(int32_t index, bool flag) {
    SOggChannel& channel = Channel(index);
    OggLock lock(&messages);
    // Poll zeroes the request when it takes a start, so from then on this does nothing and the
    // pause must be made on the source.
    if ((channel.request & OGG_REQUEST_START) == 0) return;
    if (flag)
        channel.request |= OGG_REQUEST_PAUSED;
    else
        channel.request &= static_cast<uint8_t>(~OGG_REQUEST_PAUSED);
}

void SOggThread::SetLoop(int32_t index, bool flag) {
    OggLock lock(&messages);
    // The loop setters act on the channel directly under the lock and leave no request bit for
    // Poll.
    Channel(index).SetLoop(flag);
}

void SOggThread::SetLoopStart(int32_t index, double seconds) {
    OggLock lock(&messages);
    Channel(index).SetLoopStartSeconds(seconds);
}

void SOggThread::SetLoopEnd(int32_t index, double seconds) {
    OggLock lock(&messages);
    Channel(index).SetLoopEndSeconds(seconds);
}

void SOggThread::FlushMessages() {
    // Poll locks messages again while this lock is held, so the lock must be re-entrant for its
    // owner.
    OggLock lock(&messages);
    messages.Flush(firstSlot);
    if (!mainThreadPolling) return;
    const int64_t now = Mixer_Now();
    if (now - lastPollTime <= kMainThreadPollUs) return;
    // Stamped before the pass, so the interval runs from start to start and a long decode does not
    // lengthen it.
    lastPollTime = now;
    Poll();
}

bool SOggThread::Poll() {
    bool ending = false;
    {
        OggLock lock(&messages);
        for (int32_t i = 0; i < channelCount; ++i) {
            SOggChannel& channel = Channel(i);
            // Copying and clearing in one hold of the lock means a request posted later waits
            // whole for the next pass.
            channel.requestCopy = channel.request;
            channel.sound = channel.requestedSound;
            channel.request = 0;
            channel.startOffsetMs = Ogg_OffsetMs(channel.startOffsetSeconds);
        }
        ending = terminate;
    }
    // Ending outranks the requests just taken: every channel is closed whatever its state, and no
    // new sound is opened.
    if (ending) {
        OggLock lock(&messages);
        for (int32_t i = 0; i < channelCount; ++i) {
            Channel(i).Close(&messages);
            Channel(i).active = false;
        }
        return true;
    }
    for (int32_t i = 0; i < channelCount; ++i) {
        SOggChannel& channel = Channel(i);
        const uint8_t r = channel.requestCopy;
        const int32_t s = channel.state;
        if (s == OGG_OPENING) continue;
        if (s == OGG_OPENED) {
            channel.Start(&messages);
            continue;
        }
        if (r == 0 && s == OGG_CLOSED) continue;
        // A start closes the channel first too, so replaying over a running sound does not open a
        // second decoder on top of it. Only a stop deactivates; a start keeps the active mark
        // RequestPlay set.
        if ((r & OGG_REQUEST_START) != 0 || r == OGG_REQUEST_STOP) {
            channel.Close(&messages);
            if (r == OGG_REQUEST_STOP) channel.Deactivate(&messages);
        }
        if ((r & OGG_REQUEST_START) != 0) {
            channel.state = OGG_OPENING;
            channel.loop = (r & OGG_REQUEST_LOOP) != 0;
            // The snapshot converts whatever offset the channel holds, so a start without the
            // offset bit is put back to zero here.
            if ((r & OGG_REQUEST_OFFSET) == 0) channel.startOffsetMs = 0;
            cAudio_Sound* sound = channel.sound;
            // The two open calls report success differently: OpenFile by true, OpenMemory by 0. A
            // null sound counts as a failed open.
            bool opened = sound != nullptr && (sound->streamed ? channel.OpenFile(&messages)
                                                               : channel.OpenMemory(&messages) == 0);
            if (opened && !channel.HasPlayableChannels()) {
                // Read before Close, because ov_info needs the decoder still open.
                const vorbis_info* info = ov_info(&channel.decoder, -1);
                messages.Add(kOggChannelsRefused, sound->fileName != nullptr ? sound->fileName : "",
                             info != nullptr ? info->channels : 0);
                channel.Close(&messages);
                opened = false;
            }
            // The open call itself must have moved the state from OGG_OPENING to OGG_OPENED;
            // anything else ends as a failed start.
            if (!opened || channel.state != OGG_OPENED) {
                channel.state = OGG_CLOSED;
                channel.Deactivate(&messages);
                continue;
            }
            channel.Start(&messages);
            // A start marked paused begins paused.
            if ((r & OGG_REQUEST_PAUSED) != 0 && channel.state != OGG_CLOSED) alSourcePause(channel.Source());
        } else if ((r & OGG_REQUEST_OFFSET) != 0 && channel.state != OGG_CLOSED) {
            channel.Seek(&messages);
        }
        // A channel started or sought above is serviced in the same pass, unless that step left it
        // closed.
        if (channel.state != OGG_CLOSED) channel.Service(channel.state == OGG_PLAYING_LOOP, &messages);
    }
    return false;
}
