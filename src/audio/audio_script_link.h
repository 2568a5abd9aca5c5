// What the audio engine hands to the script side above it, through functions that side installs at
// start-up (the audio built-ins' AudioBuiltins_Install): the script buffers that buffer sounds play in
// place and that recordings fill, and the asynchronous events the engine reports to the game. Without a
// link no buffer is found or made and no event is posted. Main thread only.
#pragma once

#include <cstdint>

// The sample data types of buffer sounds, play queues and recordings, as scripts name them
// (buffer_u8, buffer_s16).
constexpr int32_t kAudioDataU8 = 1;
constexpr int32_t kAudioDataS16 = 4;

// A script buffer as the engine sees it.
struct AudioScriptBuffer {
    uint8_t* data = nullptr;
    int32_t usedSize = 0; // the bytes written
    bool grows = false;   // a growing buffer, whose bytes may move
};

struct AudioScriptLink {
    // The buffer of that id; false for an id that names none.
    bool (*findBuffer)(int32_t id, AudioScriptBuffer* out) = nullptr;
    // One count more, or one less, of the in-use count of the buffer of that id (when it still exists):
    // a buffer in use cannot be deleted, resized or reallocated.
    void (*holdBuffer)(int32_t id) = nullptr;
    void (*releaseBuffer)(int32_t id) = nullptr;
    // A new fixed buffer of that many bytes for captured samples: its id, -1 when none was made.
    int32_t (*newBuffer)(int32_t bytes) = nullptr;

    // Event 72: an audio group finished loading.
    void (*groupLoaded)(int32_t group) = nullptr;
    // Event 73: a recording (channel) hands over bytes bytes of samples in the new buffer bufferId, which
    // the event then owns; the samples are written into it after this answers, before the event fires.
    // False, the buffer destroyed, when memory for the event was refused (a raised refusal passes on,
    // the buffer destroyed too).
    bool (*recorded)(int32_t bufferId, int32_t channel, int32_t bytes) = nullptr;
    // Event 74: a play queue gave back the script buffer it played (-1 when no buffer sound held it),
    // shutdown when the queue's voice stopped or the queue was freed.
    void (*queueBufferReturned)(int32_t queueId, int32_t bufferId, bool shutdown) = nullptr;
    // The same for the count script buffers a freed queue gave back, with the shut-down mark, all posted
    // or (memory refused) none: false when the refusal was not raised.
    bool (*queueBuffersFreed)(int32_t queueId, const int32_t* bufferIds, int32_t count) = nullptr;
};
void Audio_SetScriptLink(const AudioScriptLink& link);
const AudioScriptLink& Audio_ScriptLink();
