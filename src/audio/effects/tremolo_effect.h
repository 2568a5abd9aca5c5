// TremoloEffect: amplitude modulation by one LFO per channel (up to 8); the offset shifts the odd
// (right) channels' LFOs against the even ones. The LFOs run on while bypassed.
#pragma once

#include "audio/effects/audio_effect.h"
#include "audio/effects/wavetable_lfo.h"

class TremoloEffect : public AudioEffect {
  public:
    // From a struct's parameters: bypass, rate, intensity, offset, shape; the LFOs run at the output
    // device's rate.
    explicit TremoloEffect(const float* parameters);

    void Process(float* samples, int64_t channels, int64_t frames) override;
    void SetParameter(int32_t index, float value) override;
    void SetRate(float value);
    void SetOffset(float value);
    void SetShape(float value);

    SmoothedParam intensity;
    WavetableLFO lfos[kEffectMaxChannels];
};
