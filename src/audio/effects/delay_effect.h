// DelayEffect: an echo with feedback over a five-second delay line per channel. The delay, feedback
// and mix glide over 720 frames. The line keeps running while bypassed.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/effects/audio_effect.h"

#include <cstdint>

// The delay memory: one column per channel, one row per frame, and a write position per channel.
class DelayLine : public AudioBuffer {
  public:
    ~DelayLine() override;
    // Allocates the write positions (zeroed, one per channel, at least one) on the first call, then
    // sizes the block as AudioBuffer does.
    void Resize(uint64_t newChannels, uint64_t newFrames) override;

    uint64_t* writePositions = nullptr;
};

class DelayEffect : public AudioEffect {
  public:
    // From a struct's parameters: bypass, time, feedback, mix. The line is sized for the output
    // device's channels and five seconds at its rate.
    explicit DelayEffect(const float* parameters);

    // Channels beyond those the line was made for pass through dry.
    void Process(float* samples, int64_t channels, int64_t frames) override;
    void SetParameter(int32_t index, float value) override;

    RampedParam time;
    RampedParam feedback;
    RampedParam mix;
    DelayLine line;
    uint64_t sampleRate = 0;
};
