// GainEffect: multiplies every channel by a smoothed gain. Every bus owns one, made without a struct,
// as its gain stage.
#pragma once

#include "audio/effects/audio_effect.h"

class GainEffect : public AudioEffect {
  public:
    // From a struct's parameters: bypass, gain.
    explicit GainEffect(const float* parameters);
    // The gain stage of a bus: not bypassed, gain 1.
    GainEffect();

    void Process(float* samples, int64_t channels, int64_t frames) override;
    void SetParameter(int32_t index, float value) override;
    // The target, clamped to 0 .. the largest float (NaN gives 0).
    void SetGain(float value);
    float GetGain() const { return gain.target; }

    SmoothedParam gain;
};
