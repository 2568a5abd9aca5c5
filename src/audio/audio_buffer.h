// AudioBuffer: a block of interleaved 32-bit float samples, one row per frame and one column per
// channel (the sample of channel c in frame f lies at c + f x channels). It keeps its allocation
// while later blocks fit in it.
#pragma once

#include <cstdint>

class AudioBuffer {
  public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // channels x frames samples, all 0.0 (values below 1 count as 1); the block is reallocated only
    // when either dimension outgrows the allocation.
    virtual void Resize(uint64_t newChannels, uint64_t newFrames);
    // 0.0 when either index is out of range.
    float Get(uint64_t channel, uint64_t frame) const;
    // Nothing when either index is out of range.
    void Set(uint64_t channel, uint64_t frame, float sample);

    float* data = nullptr;
    uint64_t allocatedChannels = 0;
    uint64_t allocatedFrames = 0;
    uint64_t channels = 0;
    uint64_t frames = 0;
};
