// The decoder side of a channel: set-up, the memory and file callbacks, opening, closing and the
// loop points.
#include "audio/ogg/ogg_channel.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/ogg/ogg_error_text.h"
#include "audio/sound/audio_sound.h"
#include "platform/system/system_heap.h"
#include "storage/load_save.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = 2 * kOggHalfBytes;

// Answers bytes, which equals fread's item count for a size of 1. With 100 bytes of data and the
// position at 90, a request for 64 copies 10 and moves to 100; the next read answers 0, the end of
// the stream.
size_t MemoryRead(void* destination, size_t size, size_t count, void* source) {
    auto* channel = static_cast<SOggChannel*>(source);
    const uint32_t length = static_cast<uint32_t>(channel->sound->compressedLength);
    // The min keeps the unsigned subtraction from wrapping if the position lies past the end.
    const uint32_t left = length - std::min(channel->readPosition, length);
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, wanted));
    std::memcpy(destination, channel->sound->compressedData + channel->readPosition, n);
    channel->readPosition += n;
    return n;
}

// whence 2 counts from the end (length + offset); a position below 0 is refused, one past the end
// stops at the end and is refused.
int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* channel = static_cast<SOggChannel*>(source);
    const int64_t length = channel->sound->compressedLength;
    int64_t at = 0;
    if (whence == SEEK_SET)
        at = offset;
    else if (whence == SEEK_CUR)
        at = static_cast<int64_t>(channel->readPosition) + offset;
    else if (whence == SEEK_END)
        at = length + offset;
    else
        return -1;
    if (at < 0) return -1;
    // A position equal to the length is accepted: vorbisfile seeks to the end and asks for the
    // position to learn the size of the stream.
    if (at > length) {
        channel->readPosition = static_cast<uint32_t>(length);
        return -1;
    }
    channel->readPosition = static_cast<uint32_t>(at);
    return 0;
}

// The compressed data belongs to the sound, so closing the decoder frees nothing.
int MemoryClose(void*) {
    return 0;
}

long MemoryTell(void* source) {
    return static_cast<long>(static_cast<SOggChannel*>(source)->readPosition);
}

size_t FileRead(void* destination, size_t size, size_t count, void* file) {
    return std::fread(destination, size, count, static_cast<std::FILE*>(file));
}

int FileSeek(void* file, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

// ov_clear calls this, so once a file is opened successfully the decoder owns it and nobody else
// may close it.
int FileClose(void* file) {
    return std::fclose(static_cast<std::FILE*>(file));
}

long FileTell(void* file) {
    return static_cast<long>(ftello(static_cast<std::FILE*>(file)));
}

constexpr ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

} // namespace

const ov_callbacks kOggMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

SOggChannel::SOggChannel() {
    std::memset(&decoder, 0, sizeof decoder);
}

// The order matters. The device refuses to delete a buffer that is still attached to a source, so
// the source lets go first; the block goes last because the device buffers refer to its halves
// without a copy.
SOggChannel::~SOggChannel() {
    if (decoderOpen) ov_clear(&decoder);
    if (buffersMade) {
        if (source >= 0) alSourcei(Source(), AL_BUFFER, 0);
        alDeleteBuffers(2, buffers);
    }
    SystemHeap_FreeBlock(block);
}

bool SOggChannel::Init(int32_t deviceSource) {
    source = deviceSource;
    Audio_CheckError("SOggChannel before alGenBuffers");
    // Deleted by the destructor from here on: a refusal that raises after the first buffer is made
    // leaves it to the delete (ids not made stay 0, which the delete passes over).
    buffersMade = true;
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    block = static_cast<uint8_t*>(SystemHeap_AllocBlock(kBlockBytes));
    // Both halves point into the one allocation, so only block is ever freed.
    halves[0] = block;
    halves[1] = block != nullptr ? block + kOggHalfBytes : nullptr;
    return buffers[0] != 0 && buffers[1] != 0 && block != nullptr;
}

// A missing sound or path is reported like a file that will not open, with an empty name.
bool SOggChannel::OpenFile(OggMessages* target) {
    const char* path = sound != nullptr ? sound->path : nullptr;
    std::FILE* file = path != nullptr ? LoadSave_OpenStreamAt(sound->pathInside, path, "rb") : nullptr;
    if (file == nullptr) {
        if (target != nullptr) target->Add("Could not open Ogg file %s\n", path != nullptr ? path : "");
        return false;
    }
    const int result = ov_open_callbacks(file, &decoder, nullptr, 0, kFileCallbacks);
    if (result < 0) {
        // The decoder does not keep a file it failed to open.
        std::fclose(file);
        if (target != nullptr) target->Add("ov_open returned %d -> %s\n", result, Ogg_ErrorText(result));
        return false;
    }
    decoderOpen = true;
    state = OGG_OPENED;
    return true;
}

int SOggChannel::OpenMemory(OggMessages* target) {
    // The memory callbacks read from this position, so a channel used before must be rewound.
    readPosition = 0;
    // A sound without data reads as a failed read from its medium.
    constexpr int kReadError = -128;
    const bool hasData = sound != nullptr && sound->compressedData != nullptr && sound->compressedLength > 0;
    // The channel itself is the data source: its sound must stay set and keep its compressed data
    // for as long as the decoder is open.
    const int result =
        hasData ? ov_open_callbacks(this, &decoder, nullptr, 0, kOggMemoryCallbacks) : kReadError;
    if (result < 0) {
        if (target != nullptr)
            target->Add("ov_open_callbacks returned %d -> %s\n", result, Ogg_ErrorText(result));
        return result;
    }
    decoderOpen = true;
    state = OGG_OPENED;
    return 0;
}

// A stream can open without error and still be unplayable here. The -1 asks for the current
// logical stream, and the const_cast is needed because ov_info takes a non-const pointer.
bool SOggChannel::HasPlayableChannels() const {
    if (!decoderOpen) return false;
    const vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&decoder), -1);
    return info != nullptr && (info->channels == 1 || info->channels == 2) && info->rate > 0;
}

// Any count other than 1 is taken as stereo, so HasPlayableChannels has to rule out the rest
// beforehand.
int32_t SOggChannel::Format() const {
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

void SOggChannel::ClearMarkers() {
    markers.clear();
}

void SOggChannel::UnqueueAll() {
    int32_t queued = 0;
    alGetSourcei(Source(), AL_BUFFERS_QUEUED, &queued);
    uint32_t ids[2];
    while (queued > 0) {
        // ids has room for two, so longer queues are emptied in pairs; a failed query leaves
        // queued at 0 and the loop does not run.
        const int32_t n = std::min(queued, 2);
        alSourceUnqueueBuffers(Source(), n, ids);
        queued -= n;
    }
}

// Closing a closed channel does nothing, and active is left as it is. A channel without a source,
// as in a whole-sound decode, skips the device part.
void SOggChannel::Close(OggMessages* owner) {
    if (state == OGG_CLOSED) return;
    if (source >= 0) {
        // Stopping marks the queued buffers as processed, and the device unqueues only processed
        // ones.
        alSourceStop(Source());
        OggLock lock(owner);
        UnqueueAll();
        ClearMarkers();
    }
    if (decoderOpen) ov_clear(&decoder);
    // Keeps the destructor from clearing the decoder a second time.
    decoderOpen = false;
    state = OGG_CLOSED;
    refillCount = 0;
}

int64_t SOggChannel::GetLoopEnd() const {
    return loopEnd > 0 ? loopEnd : total;
}

// The end is exclusive: with a loop from 100 to 200, frame 100 is inside and frame 200 is not.
bool SOggChannel::IsInLoop(int64_t at) const {
    return loopStart <= at && at < GetLoopEnd();
}

void SOggChannel::SetLoop(bool flag) {
    loop = flag;
    int32_t playing = state.load();
    if (playing == OGG_PLAYING || playing == OGG_PLAYING_LOOP)
        state.compare_exchange_strong(playing, flag ? OGG_PLAYING_LOOP : OGG_PLAYING);
}

namespace {

// floor(rate x seconds) as frames; NaN and values beyond 64 bits give 0.
int64_t Frames(int32_t rate, double seconds) {
    const double frames = std::floor(static_cast<double>(rate) * seconds);
    // NaN fails this comparison too, which keeps it away from the cast, where it would be
    // undefined.
    return std::fabs(frames) < 9.2e18 ? static_cast<int64_t>(frames) : 0;
}

} // namespace

void SOggChannel::SetLoopStartSeconds(double seconds) {
    if (state == OGG_CLOSED || rate <= 0) return;
    const int64_t n = Frames(rate, seconds);
    const int64_t end = loopEnd > 0 ? loopEnd : total;
    // At 44100 Hz with a total of 441000 frames and no loop end, 20 seconds gives 882000 and is
    // held to 440999, while a negative time becomes 0. The inner max covers an empty stream.
    loopStart = std::min(std::max<int64_t>(end - 1, 0), std::max<int64_t>(n, 0));
}

void SOggChannel::SetLoopEndSeconds(double seconds) {
    if (state == OGG_CLOSED || rate <= 0) return;
    int64_t n = Frames(rate, seconds);
    if (n == 0) n = total;
    // With the loop start at 44100 and a total of 441000, half a second gives 22050 and is raised
    // to 44101, so the loop keeps at least one frame; 20 seconds is cut to 441000.
    loopEnd = std::min(total, std::max(n, std::min(total, loopStart + 1)));
}
