/*
 * Scales samples by a gain that advances once per frame, so all channels of a frame get the same
 * factor. Setters change only the clamped target.
 */
#include "audio/effects/gain_effect.h"

#include "audio/effects/effect_params.h"

GainEffect::GainEffect(const float* parameters) {
    SetBypass(parameters[0]);
    gain.Init(AudioEffect_ClampParam(AUDIO_EFFECT_GAIN, 1, parameters[1]), kGainSmoothing);
}

GainEffect::GainEffect() {
    gain.Init(1.0f, kGainSmoothing);
}

void GainEffect::SetGain(float value) {
    gain.SetTarget(AudioEffect_ClampParam(AUDIO_EFFECT_GAIN, 1, value));
}

void GainEffect::SetParameter(int32_t index, float value) {
    if (index == 0) SetBypass(value);
    if (index == 1) SetGain(value);
}

void GainEffect::Process(float* samples, int64_t channels, int64_t frames) {
    for (int64_t f = 0; f < frames; ++f) {
        gain.Advance();
        // Tested after the advance, so a gain change keeps moving towards its target during
        // bypass.
        if (bypass) continue;
        float* frame = samples + f * channels;
        for (int64_t c = 0; c < channels; ++c)
            frame[c] *= gain.current;
    }
}
