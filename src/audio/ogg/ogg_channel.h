// SOggChannel: one Vorbis decoder and what streams it into a device source: a 32 KB block split into
// two 16 KB halves, two device buffers that refer to the halves (never copied) and are queued in turn,
// and the position markers of each queued buffer. A channel serves one voice slot of a streaming
// thread, one member of a sync group, or a single whole-sound decode.
//
// The streaming operations run on the thread that owns the channel; the owner's OggMessages record
// is passed along as the target of messages and for its lock, which guards the request fields, the
// loop points, the marker queue, the totals and the active flag (null: no lock and no messages).
#pragma once

#include "audio/ogg/ogg_messages.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <tremor/ivorbisfile.h>
#include <vector>

class cAudio_Sound;

// A frame of a device buffer and the stream position (in frames) that it holds.
struct OggBufferMarker {
    int64_t frameOffset;
    int64_t position;
};

enum OggChannelState : int32_t {
    OGG_CLOSED = 0,
    OGG_OPENING = 1,
    OGG_OPENED = 2,
    OGG_PLAYING = 3,
    OGG_PLAYING_LOOP = 4,
    OGG_FINISHED = 5,
};

// Request bits of a channel (OGG_REQUEST_STOP is the whole value).
enum : uint8_t {
    OGG_REQUEST_START = 0x01,
    OGG_REQUEST_LOOP = 0x02,
    OGG_REQUEST_PAUSED = 0x04,
    OGG_REQUEST_STOP = 0x08,
    OGG_REQUEST_OFFSET = 0x10,
};

constexpr int32_t kOggHalfBytes = 0x4000;

// The line that refuses a sound of more than two channels (its file name, its channel count).
inline constexpr char kOggChannelsRefused[] =
    "Ogg sound %s has %d channels: only mono and stereo sounds play\n";

// A start offset in whole milliseconds: NaN and negative seconds give 0, offsets past the int32 range
// its largest value (a start past the end).
inline int32_t Ogg_OffsetMs(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) return 0;
    return ms < 2147483648.0f ? static_cast<int32_t>(ms) : INT32_MAX;
}

// The decoder's data source over a channel's sound's compressed data: read, seek (whence 2 counts
// from the end; below 0 or past the end is refused, the latter stopping at the end), close, tell.
extern const ov_callbacks kOggMemoryCallbacks;

struct SOggChannel {
    SOggChannel();
    // Closes the decoder, deletes the device buffers and frees the block.
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Stores the source (-1: none), makes the two device buffers and the block. False when the heap
    // refused either (answered null): the channel cannot stream, and the destructor lets go of what was
    // made.
    [[nodiscard]] bool Init(int32_t deviceSource);
    // Opens the decoder on the sound's file (its path, opened inside the save area when it lies there)
    // or on its compressed data; state OGG_OPENED on success. Failures are told to the target. Any
    // thread.
    bool OpenFile(OggMessages* target);
    // Answers the decoder's result: 0 when open.
    int OpenMemory(OggMessages* target);
    // Frames of the open stream: 1 or 2 channels play; any other count is refused.
    bool HasPlayableChannels() const;
    // Starts an opened channel on its source: seeks to the start offset, fills and queues both
    // buffers and plays. An empty first fill closes it and clears active.
    void Start(OggMessages* owner);
    // Decodes up to 16 KB into the current half, wrapping at the loop end when looping, and hands it
    // to the buffer; answers the bytes filled (0: nothing handed over). Toggles the half.
    int32_t FillBuffer(uint32_t buffer, bool looping, OggMessages* owner);
    // Refills every processed buffer, restarts a starved source, closes a played-out one.
    void Service(bool looping, OggMessages* owner);
    // Moves an open channel to the start offset (paused stays paused); an empty fill closes it.
    void Seek(OggMessages* owner);
    // Stops the source, unqueues its buffers, clears the markers and the decoder: state closed.
    void Close(OggMessages* owner);
    void ClearMarkers();
    // Clears active, unless a start posted since the poll took the slot again (it stays the
    // new voice's).
    void Deactivate(OggMessages* owner);
    // Unqueues every buffer the source holds (it is stopped or has played them all).
    void UnqueueAll();
    // The loop end when above 0, else the total.
    int64_t GetLoopEnd() const;
    bool IsInLoop(int64_t at) const;
    // Loop := flag; a playing channel switches between OGG_PLAYING and OGG_PLAYING_LOOP. Caller locks.
    void SetLoop(bool flag);
    // Loop points in seconds of an open channel with a rate (caller locks): the start stays below
    // the end, the end within the stream (an end of 0 frames standing for its end; one before the
    // stream's start is held just past the loop start).
    void SetLoopStartSeconds(double seconds);
    void SetLoopEndSeconds(double seconds);

    uint32_t Source() const { return static_cast<uint32_t>(source); }
    int32_t Format() const;

    OggVorbis_File decoder;
    bool decoderOpen = false;
    int32_t channels = 0; // of the open stream, cached at the start
    int32_t rate = 0;
    uint8_t* block = nullptr;
    uint8_t* halves[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    uint32_t buffers[2] = {0, 0};
    int32_t source = -1;
    int32_t voiceSlot = -1;
    cAudio_Sound* sound = nullptr;
    uint32_t readPosition = 0;
    std::atomic<int32_t> state{OGG_CLOSED};
    std::atomic<bool> loop{false};
    int32_t startOffsetMs = 0;
    int64_t position = 0;
    int64_t total = 0;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    std::deque<std::vector<OggBufferMarker>> markers;
    bool buffersMade = false;
    bool active = false;
    uint8_t request = 0;
    uint8_t requestCopy = 0; // the request as the last poll took it
    cAudio_Sound* requestedSound = nullptr;
    int64_t refillCount = 0; // buffers filled since the start: a looping stream fills them for ever
    float startOffsetSeconds = 0.0f;
    // The voice's loop points when it asked to play (seconds), applied at the start.
    double requestedLoopStart = 0.0;
    double requestedLoopEnd = 0.0;
    // Sync-group members only: decodes one 16 KB block into the member's half and mixes it into out
    // (16-bit, the group's format) ramping from the last block's gain to the target gain; loops back to
    // the start at the end when looping. Answers the bytes decoded (0: nothing, the half toggled).
    int32_t DecodeForGroup(int16_t* out, bool looping, OggMessages* owner);
    float mixGain = 1.0f;
    float targetGain = 1.0f; // the sound's gain as the main thread last gave it (under the lock)
    int64_t groupPosition = 0;
    int64_t groupLength = INT64_MAX;
};
