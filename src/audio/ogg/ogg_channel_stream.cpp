// The streaming side of a channel: start, the fill of one device buffer, the service of a playing
// source and the seek.
#include "audio/ogg/ogg_channel.h"

#include "audio/device/al.h"
#include "audio/ogg/ogg_error_text.h"

#include <algorithm>

namespace {

// Fills both buffers from the current position, queues them and plays the source; an empty first
// fill closes the channel and clears active instead. False then.
bool FillQueueAndPlay(SOggChannel& channel, bool looping, OggMessages* owner) {
    channel.currentHalf = 0;
    if (channel.FillBuffer(channel.buffers[0], looping, owner) == 0) {
        channel.Close(owner);
        channel.Deactivate(owner);
        return false;
    }
    const bool second = channel.FillBuffer(channel.buffers[1], looping, owner) > 0;
    {
        OggLock lock(owner);
        alSourceQueueBuffers(channel.Source(), second ? 2 : 1, channel.buffers);
    }
    alSourcePlay(channel.Source());
    return true;
}

} // namespace

void SOggChannel::Start(OggMessages* owner) {
    state = loop ? OGG_PLAYING_LOOP : OGG_PLAYING;
    const vorbis_info* info = ov_info(&decoder, -1);
    refillCount = 0;
    alGetError();
    alSourcei(Source(), AL_BUFFER, 0);
    if (const int32_t error = alGetError(); error != AL_NO_ERROR && owner != nullptr)
        owner->Add("AL Error %x detaching buffer", error);
    alSourcei(Source(), AL_LOOPING, 0);
    if (const int32_t error = alGetError(); error != AL_NO_ERROR && owner != nullptr)
        owner->Add("AL Error %x set looping to false", error);
    if (startOffsetMs > 0) {
        const int64_t length = ov_time_total(&decoder, -1);
        const int64_t at = std::min<int64_t>(startOffsetMs, length);
        // At or past the end the stream starts at its last frame and finishes at once (a byte seek
        // to the end would restart the last page).
        if (at < length)
            ov_time_seek(&decoder, at);
        else
            ov_pcm_seek(&decoder, ov_pcm_total(&decoder, -1));
    }
    position = ov_pcm_tell(&decoder);
    {
        OggLock lock(owner);
        channels = info->channels;
        rate = static_cast<int32_t>(info->rate);
        total = ov_pcm_total(&decoder, -1);
        SetLoopStartSeconds(requestedLoopStart);
        SetLoopEndSeconds(requestedLoopEnd);
    }
    FillQueueAndPlay(*this, loop, owner);
}

int32_t SOggChannel::FillBuffer(uint32_t buffer, bool looping, OggMessages* owner) {
    uint8_t* destination = halves[currentHalf];
    const int32_t frame = channels * 2;
    const int64_t maxFrames = kOggHalfBytes / frame;
    int64_t start = 0, end = 0;
    {
        OggLock lock(owner);
        start = loopStart;
        end = GetLoopEnd();
    }
    std::vector<OggBufferMarker> list{{0, position}};
    int32_t filled = 0;
    bool failed = false;
    // A wrap that brings no data before the next one would turn for ever: the fill stops there.
    bool wrappedEmpty = false;
    const auto wrap = [&]() {
        const int result = ov_pcm_seek(&decoder, start);
        position = ov_pcm_tell(&decoder);
        list.push_back({filled / frame, position});
        if (result != 0) {
            if (owner != nullptr)
                owner->Add("ov_pcm_seek returned %d -> %s\n", result, Ogg_ErrorText(result));
            return false;
        }
        return true;
    };
    while (filled < kOggHalfBytes && destination != nullptr) {
        const bool beforeEnd = position < end;
        const bool inLoop = start <= position && position < end;
        int64_t request = kOggHalfBytes - filled;
        if (inLoop && looping)
            request = std::min<int64_t>(maxFrames - filled / frame, end - position) * frame;
        int bitstream = 0;
        const long result = ov_read(&decoder, reinterpret_cast<char*>(destination + filled),
                                    static_cast<int>(request), &bitstream);
        if (result < 0) {
            if (owner != nullptr) owner->Add("ov_read returned %ld -> %s\n", result, Ogg_ErrorText(result));
            failed = true;
            break;
        }
        if (result == 0) {
            if (!(looping && inLoop) || wrappedEmpty || !wrap()) break;
            wrappedEmpty = true;
            continue;
        }
        wrappedEmpty = false;
        filled += static_cast<int32_t>(result);
        position = ov_pcm_tell(&decoder);
        if (position >= end && beforeEnd && looping && !wrap()) break;
    }
    if (failed) filled = 0;
    if (filled > 0) {
        OggLock lock(owner);
        alBufferData(buffer, Format(), destination, filled, rate);
        position = ov_pcm_tell(&decoder);
        markers.push_back(std::move(list));
    }
    currentHalf ^= 1;
    return filled;
}

void SOggChannel::Service(bool looping, OggMessages* owner) {
    int32_t processed = 0;
    alGetSourcei(Source(), AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        uint32_t id = 0;
        {
            OggLock lock(owner);
            alSourceUnqueueBuffers(Source(), 1, &id);
            if (!markers.empty()) markers.pop_front();
        }
        ++refillCount;
        if (FillBuffer(id, looping, owner) == 0) {
            state = OGG_FINISHED;
            continue;
        }
        OggLock lock(owner);
        alSourceQueueBuffers(Source(), 1, &id);
    }
    int32_t sourceState = AL_INITIAL;
    alGetSourcei(Source(), AL_SOURCE_STATE, &sourceState);
    if (sourceState != AL_STOPPED) return;
    if (state != OGG_FINISHED) {
        // Starved: the data ran out before the next fill.
        alSourcePlay(Source());
        return;
    }
    Close(owner);
    // The tick releases the voice once it sees the channel inactive.
    Deactivate(owner);
}

void SOggChannel::Deactivate(OggMessages* owner) {
    OggLock lock(owner);
    if ((request & OGG_REQUEST_START) == 0) active = false;
}

void SOggChannel::Seek(OggMessages* owner) {
    int32_t sourceState = AL_INITIAL;
    alGetSourcei(Source(), AL_SOURCE_STATE, &sourceState);
    const bool paused = sourceState == AL_PAUSED;
    alSourceStop(Source());
    {
        OggLock lock(owner);
        UnqueueAll();
        refillCount = 0;
        ClearMarkers();
    }
    ov_time_seek(&decoder, startOffsetMs);
    position = ov_pcm_tell(&decoder);
    if (!FillQueueAndPlay(*this, state == OGG_PLAYING_LOOP, owner)) return;
    alSourcef(Source(), AL_SAMPLE_OFFSET, 0.0f);
    if (paused) alSourcePause(Source());
}
