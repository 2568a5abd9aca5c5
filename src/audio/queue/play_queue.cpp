#include "audio/queue/play_queue.h"

#include "audio/audio_script_link.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/queue/buffer_sound.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr int32_t kQueuePriority = 10;
constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;

// The first empty entry of the table, or one appended.
int32_t TakeSlot() {
    const int64_t count = g_PlayQueues.Length();
    for (int64_t i = 0; i < count; ++i)
        if (g_PlayQueues.Get(i) == nullptr) return static_cast<int32_t>(i);
    if (!g_PlayQueues.SetLength(count + 1)) return -1;
    return static_cast<int32_t>(count);
}

cAudio_Sound* QueueOf(int32_t queueId) {
    return g_PlayQueues.Get(static_cast<int64_t>(queueId) - kPlayQueueBase);
}

// The queue's voice while it is still in the voice table and plays the queue; a voice since taken by
// another sound, or deleted with the table, is forgotten.
CNoise* QueueVoice(cAudio_Sound* queue, int32_t queueId) {
    for (int64_t i = 0; queue->queueVoice != nullptr && i < g_Voices.Length(); ++i)
        if (g_Voices.Get(i) == queue->queueVoice && queue->queueVoice->soundId == queueId)
            return queue->queueVoice;
    queue->queueVoice = nullptr;
    return nullptr;
}

void PostPlayback(int32_t queueId, int32_t bufferIndex, bool shutdown) {
    const AudioScriptLink& link = Audio_ScriptLink();
    if (link.queueBufferReturned != nullptr) link.queueBufferReturned(queueId, bufferIndex, shutdown);
}

// Unqueues one processed buffer from the source and frees the buffer sound that holds it: the script
// buffer it played, or -1 when no buffer sound holds it.
int32_t ReturnOneBuffer(uint32_t source) {
    uint32_t deviceBuffer = 0;
    alSourceUnqueueBuffers(source, 1, &deviceBuffer);
    const int32_t slot = Audio_FindBufferSoundByDeviceBuffer(deviceBuffer);
    if (slot < 0) return -1;
    cAudio_Sound* sound = g_BufferSounds.Get(slot);
    sound->queueVoice = nullptr;
    const int32_t bufferIndex = sound->bufferIndex;
    Audio_FreeBufferSound(kBufferSoundBase + slot);
    return bufferIndex;
}

int32_t ProcessedCount(uint32_t source) {
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    return processed;
}

// Gives back every buffer still queued on the queue's voice, each reported with the shut-down mark,
// and frees their buffer sounds; or, memory refused for the reports, none: the buffers stay queued and
// their sounds kept, and false when the refusal was not raised.
bool ReturnAllBuffers(uint32_t source, int32_t queueId) {
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    std::vector<uint32_t> deviceBuffers;
    std::vector<int32_t> bufferIds;
    try {
        deviceBuffers.resize(static_cast<size_t>(std::max(queued, 0)));
        bufferIds.resize(deviceBuffers.size(), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Playing and stopping at once marks every buffer still queued as processed.
    alSourcePlay(source);
    alSourceStop(source);
    const int32_t count = std::min(ProcessedCount(source), queued);
    alSourceUnqueueBuffers(source, count, deviceBuffers.data());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = Audio_FindBufferSoundByDeviceBuffer(deviceBuffers[static_cast<size_t>(i)]);
        if (slot >= 0) bufferIds[static_cast<size_t>(i)] = g_BufferSounds.Get(slot)->bufferIndex;
    }
    const AudioScriptLink& link = Audio_ScriptLink();
    bool posted = true;
    try {
        if (link.queueBuffersFreed != nullptr) posted = link.queueBuffersFreed(queueId, bufferIds.data(), count);
    } catch (...) {
        alSourceQueueBuffers(source, count, deviceBuffers.data());
        throw;
    }
    if (!posted) {
        alSourceQueueBuffers(source, count, deviceBuffers.data());
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = Audio_FindBufferSoundByDeviceBuffer(deviceBuffers[static_cast<size_t>(i)]);
        if (slot < 0) continue;
        g_BufferSounds.Get(slot)->queueVoice = nullptr;
        Audio_FreeBufferSound(kBufferSoundBase + slot);
    }
    return true;
}

} // namespace

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channels) {
    if (channels < 0 || channels > 2) {
        Code_RaiseError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (sampleRate < kMinRate) sampleRate = kMinRate;
    if (dataType != kAudioDataU8 && dataType != kAudioDataS16) {
        Code_RaiseError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const int32_t slot = TakeSlot();
    if (slot < 0) return -1;
    auto* queue = new cAudio_Sound();
    queue->deviceBuffer = -1;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->sampleRate = sampleRate > kMaxRate ? kMaxRate : sampleRate;
    queue->queueFormat = dataType;
    queue->queueChannels = channels;
    queue->queueVoice = nullptr;
    queue->isQueue = true;
    g_PlayQueues.Set(slot, queue);
    DebugConsole().Output("create queue %d\n", kPlayQueueBase + slot);
    return kPlayQueueBase + slot;
}

int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
    if (Audio_IsAudioOn() == 0) return -1;
    cAudio_Sound* queue = QueueOf(queueId);
    if (queue == nullptr) {
        DebugConsole().Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t bufferSound = Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate,
                                                        offset, length, queue->queueChannels);
    cAudio_Sound* made = Audio_GetSound(bufferSound);
    if (bufferSound < 0 || made == nullptr) {
        DebugConsole().Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", bufferSound);
        return -1;
    }
    CNoise* voice = QueueVoice(queue, queueId);
    if (voice == nullptr) {
        // A voice refused, or its memory refused with a raise: nothing will ever play or report the buffer
        // sound, so its buffer is given back at once.
        try {
            AudioPlayParams params;
            params.InitPlain(queueId, kQueuePriority, false);
            voice = Audio_AllocateVoice(queueId, kQueuePriority);
            if (voice != nullptr) voice->Setup(params);
        } catch (...) {
            Audio_FreeBufferSound(bufferSound);
            throw;
        }
        if (voice == nullptr) {
            DebugConsole().Output("audio_queue_buffer_sound: Failed to find free voice\n");
            Audio_FreeBufferSound(bufferSound);
            return -1;
        }
        queue->queueVoice = voice;
    }
    const uint32_t deviceBuffer = static_cast<uint32_t>(made->deviceBuffer);
    alSourceQueueBuffers(voice->Source(), 1, &deviceBuffer);
    // Marked as the voice's until the queue gives it back (a script cannot free it before).
    if (Audio_CheckError("audio_queue_buffer_sound (queueing buffer)") == AL_NO_ERROR)
        made->queueVoice = voice;
    alSourcei(voice->Source(), AL_LOOPING, 0);
    return voice->voiceId;
}

void Audio_ReportQueueBuffers(CNoise* voice, int32_t soundId, bool shutdown) {
    if (voice == nullptr) return;
    const uint32_t source = voice->Source();
    for (int32_t n = ProcessedCount(source); n > 0; --n) {
        const int32_t bufferIndex = ReturnOneBuffer(source);
        if (Audio_IsQueueId(voice->soundId)) PostPlayback(soundId, bufferIndex, shutdown);
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    if (queueId < kPlayQueueBase) return 0;
    cAudio_Sound* queue = QueueOf(queueId);
    if (queue == nullptr) return 0;
    if (CNoise* voice = QueueVoice(queue, queueId)) {
        if (!ReturnAllBuffers(voice->Source(), queueId)) return -1;
        Audio_StopVoice(voice, true);
    }
    g_PlayQueues.ClearAt(static_cast<int64_t>(queueId) - kPlayQueueBase);
    return 1;
}

void Audio_ReportAllQueues() {
    for (int64_t i = 0; i < g_PlayQueues.Length(); ++i) {
        if (g_PlayQueues.Get(i) == nullptr) continue;
        const int32_t queueId = kPlayQueueBase + static_cast<int32_t>(i);
        Audio_ReportQueueBuffers(Audio_FindVoiceBySound(queueId), queueId, false);
    }
}
