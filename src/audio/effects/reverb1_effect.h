// Reverb1Effect: a reverberator of 8 parallel comb filters and 4 series all-pass filters per channel
// (up to 8 channels; even channels take the left lengths, odd channels the right ones, 23 frames
// longer). Each channel reverberates only its own input; the network runs on while bypassed.
#pragma once

#include "audio/effects/audio_effect.h"

#include <cstdint>
#include <vector>

struct CombFilter {
    explicit CombFilter(uint64_t frames);
    ~CombFilter();
    CombFilter(const CombFilter&) = delete;
    CombFilter& operator=(const CombFilter&) = delete;

    float damp1 = 0.0f;
    float damp2 = 1.0f;
    float feedback = 0.0f;
    float filterStore = 0.0f;
    float* block = nullptr; // length floats, zeroed
    uint64_t position = 0;
    uint64_t length = 0;
};

struct AllpassFilter {
    explicit AllpassFilter(uint64_t frames);
    ~AllpassFilter();
    AllpassFilter(const AllpassFilter&) = delete;
    AllpassFilter& operator=(const AllpassFilter&) = delete;

    float feedback = 0.5f;
    float* block = nullptr; // length floats, zeroed
    uint64_t position = 0;
    uint64_t length = 0;
};

class Reverb1Effect : public AudioEffect {
  public:
    // From a struct's parameters: bypass, size, damp, mix.
    explicit Reverb1Effect(const float* parameters);
    ~Reverb1Effect() override;

    void Process(float* samples, int64_t channels, int64_t frames) override;
    void SetParameter(int32_t index, float value) override;
    // Comb feedback 0.7 .. 0.98 from a size of 0..1.
    void SetSize(float value);
    // Comb damping 0 .. 0.4 from a damp of 0..1.
    void SetDamp(float value);
    void SetMix(float value);

    float roomFeedback = 0.0f;
    float damping = 0.0f;
    RampedParam mix;
    std::vector<CombFilter*> combs;        // 64, owned
    std::vector<AllpassFilter*> allpasses; // 32, owned

  private:
    void FreeFilters();
};
