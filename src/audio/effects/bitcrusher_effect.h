// BitcrusherEffect: captures a sample every "factor" frames (after an input gain, clamped to -1..1),
// quantises it to "resolution" bits and mixes it with the dry input.
#pragma once

#include "audio/effects/audio_effect.h"

class BitcrusherEffect : public AudioEffect {
  public:
    // From a struct's parameters: bypass, gain, factor, resolution, mix.
    explicit BitcrusherEffect(const float* parameters);

    void Process(float* samples, int64_t channels, int64_t frames) override;
    void SetParameter(int32_t index, float value) override;
    void SetMix(float value);

    SmoothedParam gain;
    int32_t factor = 1;
    int32_t resolution = 2;
    RampedParam mix;
    float held[kEffectMaxChannels] = {};
    uint64_t counter = 0;
};
