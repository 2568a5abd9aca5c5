// The signal-processing half of an audio effect: an AudioEffect instance runs over a bus's
// interleaved float samples in place, on the mixing thread, under the "Audio Mixer Mutex". Instances
// are made from an effect struct's parameters (effect_struct.h); member writes reach them through
// SetParameter under the same mutex. Parameters that glide follow one of two laws, advanced once per
// frame before the frame is handled, also while the instance is bypassed.
#pragma once

#include <cstdint>

enum AudioEffectType : int32_t {
    AUDIO_EFFECT_BITCRUSHER = 0,
    AUDIO_EFFECT_DELAY = 1,
    AUDIO_EFFECT_GAIN = 2,
    AUDIO_EFFECT_HPF2 = 3,
    AUDIO_EFFECT_LPF2 = 4,
    AUDIO_EFFECT_REVERB1 = 5,
    AUDIO_EFFECT_TREMOLO = 6,
    AUDIO_EFFECT_TYPE_COUNT = 7,
};

// The widest block an effect keeps per-channel state for.
constexpr int64_t kEffectMaxChannels = 8;

class AudioEffect {
  public:
    AudioEffect() = default;
    virtual ~AudioEffect() = default;
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Runs over frames x channels interleaved samples in place.
    virtual void Process(float* samples, int64_t channels, int64_t frames) = 0;
    // Index 0 sets bypass; the others are the kind's parameters; an index the kind lacks is ignored.
    virtual void SetParameter(int32_t index, float value) = 0;
    // Bypass is on for any value but 0.
    void SetBypass(float value) { bypass = value != 0.0f; }

    bool bypass = false;
};

// One-pole smoothing: a write sets the target; each frame current := c x current + (1 - c) x target.
struct SmoothedParam {
    // current = target = value; c = e^k in single precision.
    void Init(float value, float k);
    void SetTarget(float value) { target = value; }
    void Advance() { current = coefficient * current + oneMinusCoefficient * target; }

    float target = 0.0f;
    float oneMinusCoefficient = 0.0f;
    float coefficient = 0.0f;
    float current = 0.0f;
};

// The smoothing exponents: the gain of GainEffect, and -2 pi / 720 for the bitcrusher's gain and the
// tremolo's intensity.
constexpr float kGainSmoothing = -0.0261799376f;
constexpr float kSlowSmoothing = -0.0087266462f;

// A linear ramp over 720 frames: a write starts a new ramp from the current value; once it has run
// its frames current is exactly the target.
struct RampedParam {
    // current = target = value, no ramp.
    void Init(float value);
    void SetTarget(float value);
    void Advance();

    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;
    uint64_t framesRemaining = 0;
    uint64_t rampLength = 720;
};

// A new instance of the kind over its struct's parameters (the kind's row count of them), or null for
// a number that names no kind.
AudioEffect* AudioEffect_Create(int32_t type, const float* parameters);
