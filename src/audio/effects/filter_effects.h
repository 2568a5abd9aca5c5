// HPF2Effect and LPF2Effect: second-order high- and low-pass filters (the cookbook biquads with a0
// divided out) on up to 8 channels. The filter state follows the input while bypassed, so leaving
// bypass continues without a jump.
#pragma once

#include "audio/effects/audio_effect.h"

class HPF2Effect : public AudioEffect {
  public:
    // From a struct's parameters: bypass, cutoff, q.
    explicit HPF2Effect(const float* parameters);

    void Process(float* samples, int64_t channels, int64_t frames) override;
    void SetParameter(int32_t index, float value) override;
    // 10 below 10, else at most 20000 and half the output rate; the coefficients follow.
    void SetCutoff(float value);
    // q is clamped to 1..100; the coefficients follow.
    void SetQ(float value);

    float cutoff = 0.0f;
    float q = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1[kEffectMaxChannels] = {}, x2[kEffectMaxChannels] = {};
    float y1[kEffectMaxChannels] = {}, y2[kEffectMaxChannels] = {};

  protected:
    HPF2Effect(const float* parameters, bool highPass);
    void UpdateCoefficients();

  private:
    bool m_highPass;
};

class LPF2Effect : public HPF2Effect {
  public:
    explicit LPF2Effect(const float* parameters);
};

// The cutoff rule shared by the filters and their structs: 10 below 10 (and for NaN), else the
// smallest of the value, 20000 and half the output rate.
float FilterEffect_ClampCutoff(float value);
