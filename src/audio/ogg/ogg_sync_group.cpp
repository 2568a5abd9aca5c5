/*
 * Plays several sounds in step by mixing their samples into one source fed from two buffers.
 * Callers leave a command, sounds and gains in the group under the messages lock; each Pass copies
 * them, carries out the command and refills the buffers the source has played. For a refill each
 * member decodes into its own half buffer and is added to the group's half. Start has to succeed
 * before the group is used, and the thread must have ended before Release frees what it works on.
 */
#include "audio/ogg/ogg_sync_group.h"

#include "audio/device/al.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_error_text.h"
#include "audio/ogg/ogg_period.h"
#include "audio/sound/audio_sound.h"
#include "base/console/console.h"
#include "platform/system/system_heap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 0x807F is 0x8000 bytes for the two halves plus the 127 that aligning the start to 128 can cost.
constexpr size_t kBlockBytes = 0x807F;

// Takes the buffers off in steps of at most two, the room in ids: three queued buffers go as two,
// then one.
void UnqueueAll(uint32_t source) {
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    uint32_t ids[2];
    for (; queued > 0; queued -= std::min(queued, 2))
        alSourceUnqueueBuffers(source, std::min(queued, 2), ids);
}

} // namespace

// Adds the input to what out already holds, with a gain that moves evenly from g0 towards g1. For
// n = 4, g0 = 0 and g1 = 1 the gains are 0, 0.25, 0.5 and 0.75; g1 itself is reached by the next
// block, which starts from it.
void SOggSyncGroup::MixBlock(int16_t* out, const int16_t* in, int32_t bytes, float g0, float g1) {
    const int32_t n = bytes / 2;
    for (int32_t i = 0; i < n; ++i) {
        const float gain = g0 + (g1 - g0) * static_cast<float>(i) / static_cast<float>(n);
        // The sum is limited after each member, not after the whole mix: 30000 + 10000 is stored
        // as 32767, and the next member is added to that.
        const float value = std::trunc(gain * static_cast<float>(in[i]) + static_cast<float>(out[i]));
        // A gain that is not a number adds nothing.
        if (!std::isnan(value)) out[i] = static_cast<int16_t>(std::clamp(value, -32767.0f, 32767.0f));
    }
}

// Decodes up to one half buffer of this member and mixes it into out. The answer is the number of
// bytes mixed; 0 means no data or a read error, which also drops what this call had filled. The
// owner must not be null here, since errors are added to it directly.
int32_t SOggChannel::DecodeForGroup(int16_t* out, bool looping, OggMessages* owner) {
    uint8_t* destination = halves[currentHalf];
    int32_t filled = 0;
    bool wrappedEmpty = false;
    while (filled < kOggHalfBytes && destination != nullptr) {
        int bitstream = 0;
        const long result = ov_read(&decoder, reinterpret_cast<char*>(destination + filled),
                                    kOggHalfBytes - filled, &bitstream);
        if (result < 0) {
            owner->Add("ov_read returned %ld -> %s\n", result, Ogg_ErrorText(result));
            currentHalf ^= 1;
            return 0;
        }
        if (result > 0) {
            filled += static_cast<int32_t>(result);
            wrappedEmpty = false;
            continue;
        }
        // The end: without a loop, or when a wrap brought nothing, what was filled is mixed.
        if (!looping || wrappedEmpty) break;
        // At the very end the decoder stands at groupLength, so the remainder is 0 and the loop
        // restarts at the first frame.
        const int64_t to = groupLength > 0 ? ov_pcm_tell(&decoder) % groupLength : 0;
        if (const int seek = ov_pcm_seek(&decoder, to); seek != 0) {
            owner->Add("ov_pcm_seek returned %d -> %s\n", seek, Ogg_ErrorText(seek));
            break;
        }
        // A second end with no data in between stops the loop, which would otherwise seek and read
        // for ever.
        wrappedEmpty = true;
    }
    if (filled == 0) {
        currentHalf ^= 1;
        return 0;
    }
    float target = 0;
    {
        OggLock lock(owner); // the tick hands over the gain under the group's lock
        target = targetGain;
    }
    SOggSyncGroup::MixBlock(out, reinterpret_cast<const int16_t*>(destination), filled, mixGain, target);
    // The next block starts at the gain this one ended on, so a changed gain makes no jump in the
    // sound.
    mixGain = target;
    {
        OggLock lock(owner);
        // Bytes become frames of 16-bit samples: 4096 bytes in stereo are 4096 / 4 = 1024 frames.
        groupPosition += filled / (channels * 2);
        if (looping && groupLength > 0) groupPosition %= groupLength;
    }
    currentHalf ^= 1;
    return filled;
}

// The order matters: the thread is told to end and waited for before Release, because its last
// pass still uses the source, the members and the halves.
SOggSyncGroup::~SOggSyncGroup() {
    if (!created) return;
    {
        OggLock lock(&messages);
        terminate = true;
    }
    if (threadRunning) thread.Wait();
    messages.Flush(-1);
    Release();
}

// The count is the fixed room for members. Without a thread nothing here runs Pass, so the caller
// has to.
bool SOggSyncGroup::Start(int32_t slot, int32_t count, bool withoutThread) {
    added = 0;
    capacity = count;
    members = std::make_unique<std::unique_ptr<SOggChannel>[]>(static_cast<size_t>(count));
    groupIndex = slot;
    block = static_cast<uint8_t*>(SystemHeap_AllocBlock(kBlockBytes));
    if (block == nullptr) {
        members.reset();
        capacity = 0;
        return false;
    }
    // Released by the destructor from here on, what is made of it so far: a refusal that raises on the
    // way leaves nothing behind.
    created = true;
    // Rounds up to a multiple of 128: an address 10 past one skips (128 - 10) % 128 = 118 bytes,
    // and the outer remainder turns 128 into 0 for an address already aligned.
    uint8_t* aligned = block + (128 - reinterpret_cast<uintptr_t>(block) % 128) % 128;
    halves[0] = reinterpret_cast<int16_t*>(aligned);
    halves[1] = reinterpret_cast<int16_t*>(aligned + kOggHalfBytes);
    // A member or the group's own buffers refused (answered null) make no group: one that cannot stream
    // would pass for a working one.
    for (int32_t i = 0; i < count; ++i) {
        members[static_cast<size_t>(i)] = std::make_unique<SOggChannel>();
        if (!members[static_cast<size_t>(i)]->Init(-1)) {
            Release();
            return false;
        }
    }
    alGenBuffers(2, buffers);
    if (buffers[0] == 0 || buffers[1] == 0) {
        Release();
        return false;
    }
    // The source last: a deleted source stays on the device's free list for the next one, so a refusal
    // before it is made leaves no source there that the group did not need.
    alGenSources(1, &source);
    // The source stays silent until StartPlay has queued both buffers and raises the gain to 1.
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(source, AL_SOURCE_UNPANNED, 1);
    // Heard by the listeners of the members' mask, 1, whatever mask other voices were played with.
    alSourceSetListenerMask(source, 1);
    currentHalf = 0;
    thread.termMutex = &termMutex;
    if (withoutThread) return true;
    threadRunning = thread.Start(ThreadMain, this, "Ogg Sync Thread", 0);
    if (threadRunning) return true;
    DebugConsole().Output("Error %d creating ogg thread\n", static_cast<int>(thread.lastError));
    Release();
    return false;
}

// The source is stopped and emptied before the buffers are deleted, since a buffer still attached
// to a source cannot be deleted. The ids are zeroed so that a later call does not delete them
// again.
void SOggSyncGroup::Release() {
    if (source != 0) {
        alSourceStop(source);
        UnqueueAll(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    if (buffers[0] != 0 || buffers[1] != 0) alDeleteBuffers(2, buffers);
    if (source != 0) alDeleteSources(1, &source);
    source = buffers[0] = buffers[1] = 0;
    members.reset();
    capacity = added = 0;
    SystemHeap_FreeBlock(block);
    block = nullptr;
    halves[0] = halves[1] = nullptr;
    created = false;
}

int SOggSyncGroup::ThreadMain(Thread* record) {
    auto* self = static_cast<SOggSyncGroup*>(record->argument);
    Ogg_RunPasses([self] { return self->Pass(); });
    return 0;
}

// Answers the new member's index, or -1 when the group is full or the sound does not match. The
// first sound sets the channel count and sample rate, because all members are mixed sample by
// sample into one buffer.
int32_t SOggSyncGroup::AddSound(cAudio_Sound* sound) {
    if (added == capacity) {
        DebugConsole().Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    // A rate below 1 means the stream information has not been read yet, and the comparison below
    // needs it.
    if (sound->sampleRate < 1) g_OggAudio.EnsureSoundInfo(sound);
    if (added > 0) {
        const cAudio_Sound* first = Member(0).requestedSound;
        if (first->channels != sound->channels || first->sampleRate != sound->sampleRate) {
            DebugConsole().Output(
                "Sync group member %s plays %d channels at %d Hz, the group %d channels at %d Hz: "
                "not adding it.\n",
                sound->fileName != nullptr ? sound->fileName : "", sound->channels, sound->sampleRate,
                first->channels, first->sampleRate);
            return -1;
        }
    }
    const int32_t index = added;
    SOggChannel& member = Member(index);
    OggLock lock(&messages);
    member.active = true;
    member.request = OGG_REQUEST_START;
    member.startOffsetSeconds = 0.0f;
    member.refillCount = 0;
    member.requestedSound = sound;
    member.targetGain = sound->gain.Get();
    // Counted once filled: the thread reads the count under this lock.
    added = index + 1;
    return index;
}

// There is room for one command: a later one replaces an earlier one that the thread has not
// taken. A play of an empty group is dropped.
void SOggSyncGroup::Post(int32_t value) {
    if (value == SYNC_PLAY && added == 0) return;
    OggLock lock(&messages);
    command = value;
}

// Answers 0 for stopped, 1 for playing and 2 for paused. A waiting command counts as done, so a
// caller that has just posted a play gets 1 before the source has started.
int32_t SOggSyncGroup::GetState() {
    int32_t waiting = SYNC_NONE;
    {
        OggLock lock(&messages);
        waiting = command;
    }
    if (waiting == SYNC_STOP) return 0;
    if (waiting == SYNC_PLAY || waiting == SYNC_RESUME) return 1;
    if (waiting == SYNC_PAUSE) return 2;
    int32_t state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? 1 : state == AL_PAUSED ? 2 : 0;
}

// Only the target changes here; the thread moves the audible gain to it over the next block it
// mixes.
void SOggSyncGroup::TakeGains() {
    OggLock lock(&messages);
    for (int32_t i = 0; i < added; ++i)
        if (const cAudio_Sound* sound = Member(i).requestedSound) Member(i).targetGain = sound->gain.Get();
}

bool SOggSyncGroup::FlushMessages() {
    messages.Flush(groupIndex);
    OggLock lock(&messages);
    return failed;
}

bool SOggSyncGroup::Uses(const cAudio_Sound* sound) {
    OggLock lock(&messages);
    for (int32_t i = 0; i < added; ++i)
        if (Member(i).requestedSound == sound) return true;
    return false;
}

// True while a member may be reading data of this audio group, either because it is active or
// because a play is about to open it.
bool SOggSyncGroup::ReadsAudioGroup(int32_t audioGroup) {
    OggLock lock(&messages);
    bool member = false;
    for (int32_t i = 0; i < added; ++i) {
        const SOggChannel& m = Member(i);
        if (m.requestedSound == nullptr || m.requestedSound->group != audioGroup) continue;
        if (m.active) return true;
        member = true;
    }
    // A play waiting or being started opens every member.
    return member && (command == SYNC_PLAY || acting == SYNC_PLAY);
}

int64_t SOggSyncGroup::Position() {
    OggLock lock(&messages);
    return position;
}

// Seconds from the group's position plus the source's sample offset: 44100 + 22050 frames at 44100
// Hz give 1.5. A group without members counts at 44100 Hz, and a rate that stays unknown gives 0.
double SOggSyncGroup::TrackPosition() {
    cAudio_Sound* first = added > 0 ? Member(0).requestedSound : nullptr;
    if (first != nullptr && first->sampleRate < 1) g_OggAudio.EnsureSoundInfo(first);
    const int32_t samples = first != nullptr ? first->sampleRate : 44100;
    int32_t offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return samples > 0 ? static_cast<float>(Position() + offset) / static_cast<float>(samples) : 0.0;
}

// Can be called on a member that is already closed, since the decoder is cleared only while open.
// The active flag is left to the caller, which changes it under the lock.
void SOggSyncGroup::CloseMember(SOggChannel& member) {
    if (member.decoderOpen) ov_clear(&member.decoder);
    member.decoderOpen = false;
    member.state = OGG_CLOSED;
    member.refillCount = 0;
}

// Runs over the whole capacity, not just the added members, and clears acting because no sound is
// read after this.
void SOggSyncGroup::CloseMembers() {
    OggLock lock(&messages);
    for (int32_t i = 0; i < capacity; ++i) {
        CloseMember(Member(i));
        Member(i).active = false;
    }
    acting = SYNC_NONE;
}

// The group stands where its furthest member stands, limited to the longest length, so a short
// member that has ended does not hold the position back.
void SOggSyncGroup::UpdatePosition() {
    OggLock lock(&messages);
    int64_t furthest = 0, longest = 0;
    for (int32_t i = 0; i < added; ++i) {
        furthest = std::max(furthest, Member(i).groupPosition);
        longest = std::max(longest, Member(i).groupLength);
    }
    position = std::min(furthest, longest);
}

// Opens every member and fills both halves before the source plays. The first half is mixed while
// the members are opened, the second by MixMembers. False when a member cannot be opened; failed
// is then set and the group ends.
bool SOggSyncGroup::StartPlay() {
    // Mixing adds to what is there, so each half has to start as silence.
    std::memset(halves[0], 0, kOggHalfBytes);
    std::memset(halves[1], 0, kOggHalfBytes);
    playCount = takenCount;
    {
        OggLock lock(&messages);
        for (int32_t i = 0; i < playCount; ++i) {
            Member(i).groupPosition = 0;
            Member(i).mixGain = Member(i).targetGain; // the tick writes the target under this lock
        }
        position = 0;
    }
    currentHalf = 0;
    for (int32_t i = 0; i < playCount; ++i) {
        SOggChannel& member = Member(i);
        CloseMember(member);
        const bool opened =
            member.sound != nullptr && (member.sound->streamed ? member.OpenFile(nullptr)
                                                               : member.OpenMemory(nullptr) == 0);
        if (!opened || !member.HasPlayableChannels()) {
            messages.Add("failed to open stream file!");
            OggLock lock(&messages);
            failed = true;
            return false;
        }
        const vorbis_info* info = ov_info(&member.decoder, -1);
        {
            OggLock lock(&messages);
            member.active = true;
            // Set before the first decode, which uses the length to wrap a looping member.
            member.groupLength = ov_pcm_total(&member.decoder, -1);
        }
        member.state = loop ? OGG_PLAYING_LOOP : OGG_PLAYING;
        member.channels = info->channels;
        member.rate = static_cast<int32_t>(info->rate);
        member.refillCount = 0;
        member.currentHalf = 0;
        // A member without data is closed and later mixes pass over it; the others still play.
        if (member.DecodeForGroup(halves[0], loop, &messages) == 0) {
            CloseMember(member);
            OggLock lock(&messages);
            member.active = false;
        }
    }
    format = Member(0).channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    rate = Member(0).rate;
    UpdatePosition();
    // A play after a pause finds the buffers still queued.
    alSourceStop(source);
    // The buffers have to leave the queue before they can be given new data.
    UnqueueAll(source);
    alBufferData(buffers[0], format, halves[0], kOggHalfBytes, rate);
    currentHalf = 1;
    MixMembers(halves[1]);
    alBufferData(buffers[1], format, halves[1], kOggHalfBytes, rate);
    alSourceQueueBuffers(source, 2, buffers);
    alSourcePlay(source);
    alSourcef(source, AL_GAIN, 1.0f);
    currentHalf = 0;
    return true;
}

void SOggSyncGroup::MixMembers(int16_t* out) {
    for (int32_t i = 0; i < playCount; ++i) {
        SOggChannel& member = Member(i);
        if (member.state == OGG_CLOSED) continue;
        ++member.refillCount;
        // Normally both positions agree. When a looping member's block ended exactly at the end of
        // the sound, the decoder stands at groupLength while groupPosition has wrapped to 0, and
        // the seek brings it back to the start.
        if (ov_pcm_tell(&member.decoder) != member.groupPosition &&
            member.groupPosition <= member.groupLength)
            ov_pcm_seek(&member.decoder, member.groupPosition);
        // A member that has run dry is closed in the same call, so its sound's data is no longer
        // read.
        if (member.DecodeForGroup(out, member.state == OGG_PLAYING_LOOP, &messages) == 0)
            member.state = OGG_FINISHED;
        if (member.state == OGG_FINISHED) {
            CloseMember(member);
            OggLock lock(&messages);
            member.active = false;
        }
    }
    UpdatePosition();
}

// Refills only the buffers the source has finished, one at a time, and puts each back at the end
// of the queue. The halves take turns as mixing space.
void SOggSyncGroup::Refill() {
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(source, 1, &id);
        std::memset(halves[currentHalf], 0, kOggHalfBytes);
        MixMembers(halves[currentHalf]);
        alBufferData(id, format, halves[currentHalf], kOggHalfBytes, rate);
        currentHalf ^= 1;
        alSourceQueueBuffers(source, 1, &id);
    }
}

// One round of the group's thread; true ends it. The device is called outside the lock, so callers
// are not held up while members decode.
bool SOggSyncGroup::Pass() {
    int32_t taken = SYNC_NONE;
    bool ending = false;
    {
        OggLock lock(&messages);
        taken = command;
        ending = failed || terminate;
        // Keeps a play visible to ReadsAudioGroup even if another command replaces it while the
        // members are being opened.
        acting = taken;
        takenCount = 0;
        for (int32_t i = 0; i < capacity; ++i) {
            SOggChannel& member = Member(i);
            member.requestCopy = member.request;
            member.sound = member.requestedSound;
            member.request = 0;
            member.startOffsetMs = Ogg_OffsetMs(member.startOffsetSeconds);
            // One past the last member with a sound; StartPlay takes it as the number to play, so
            // sounds added later wait for the next play.
            if (member.sound != nullptr) takenCount = i + 1;
        }
    }
    if (ending) {
        alSourceStop(source);
        UnqueueAll(source);
        CloseMembers();
        return true;
    }
    int32_t state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // When StartPlay fails it has set failed, so the nested Pass takes the ending branch, closes
    // the members and answers true.
    if (taken == SYNC_PLAY) {
        if (state == AL_PLAYING)
            messages.Add("OggSyncThread already playing, ignoring new play request\n");
        else if (!StartPlay())
            return Pass();
    } else if (taken == SYNC_STOP) {
        alSourceStop(source);
        UnqueueAll(source);
        playCount = 0;
        // A play reopens every member: a stopped group reads no sound's data.
        CloseMembers();
    } else if (taken == SYNC_PAUSE && state == AL_PLAYING) {
        alSourcePause(source);
    } else if (taken == SYNC_RESUME && state == AL_PAUSED) {
        alSourcePlay(source);
    }
    // A source that ran out of data stops by itself and has to be played again after the refill. A
    // stop command sets playCount to 0, so a group stopped on purpose is not restarted here.
    if (playCount > 0 && state == AL_STOPPED) {
        Refill();
        alSourcePlay(source);
        ++fails;
    } else if (state == AL_PLAYING) {
        Refill();
    }
    OggLock lock(&messages);
    // Cleared only if it is still the command taken above: a stop posted while a play was starting
    // stays for the next pass.
    if (command == taken) command = SYNC_NONE;
    acting = SYNC_NONE;
    return false;
}
