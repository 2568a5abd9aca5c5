/*
 * Holds a resizable block of samples that starts silent after each Resize; nothing of the old
 * contents survives. Get and Set test indexes against the current size, not the allocation.
 */
#include "audio/audio_buffer.h"

#include "base/memory/memory_manager.h"

#include <algorithm>

AudioBuffer::~AudioBuffer() {
    MemoryManager_Free(data);
}

void AudioBuffer::Resize(uint64_t newChannels, uint64_t newFrames) {
    newChannels = std::max<uint64_t>(newChannels, 1);
    newFrames = std::max<uint64_t>(newFrames, 1);
    // Each dimension is compared on its own, so 2 x 512 followed by 1 x 1024 reallocates although
    // both hold 1024 samples.
    if (newChannels > allocatedChannels || newFrames > allocatedFrames) {
        MemoryManager_Free(data);
        data = static_cast<float*>(
            MemoryManager_Alloc(sizeof(float) * newChannels * newFrames, __FILE__, __LINE__, false));
        allocatedChannels = data != nullptr ? newChannels : 0;
        allocatedFrames = data != nullptr ? newFrames : 0;
        // With a size of 0 x 0 the fill below touches nothing and Get and Set reject every index.
        if (data == nullptr) newChannels = newFrames = 0;
    }
    channels = newChannels;
    frames = newFrames;
    std::fill(data, data + channels * frames, 0.0f);
}

float AudioBuffer::Get(uint64_t channel, uint64_t frame) const {
    if (channel >= channels || frame >= frames) return 0.0f;
    return data[channel + frame * channels];
}

void AudioBuffer::Set(uint64_t channel, uint64_t frame, float sample) {
    if (channel >= channels || frame >= frames) return;
    data[channel + frame * channels] = sample;
}
