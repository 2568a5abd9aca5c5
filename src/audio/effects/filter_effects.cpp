/*
 * Filters audio in place with a biquad whose coefficients are worked out only when a parameter
 * changes. Both filter kinds run the same code, and a flag fixed at construction picks the
 * high-pass or low-pass numerators. Process keeps the last two inputs and outputs of each channel
 * between calls.
 */
#include "audio/effects/filter_effects.h"

#include "audio/audio_output.h"
#include "audio/effects/effect_params.h"

#include <algorithm>
#include <cmath>

// At an output rate of 48000 the upper limit is 20000; at 32000 it is 16000.
float FilterEffect_ClampCutoff(float value) {
    if (std::isnan(value) || value < 10.0f) return 10.0f;
    const float half = static_cast<float>(Audio_GetOutputSampleRate()) * 0.5f;
    return std::min({value, 20000.0f, half});
}

HPF2Effect::HPF2Effect(const float* parameters) : HPF2Effect(parameters, true) {}

HPF2Effect::HPF2Effect(const float* parameters, bool highPass) : m_highPass(highPass) {
    SetBypass(parameters[0]);
    cutoff = FilterEffect_ClampCutoff(parameters[1]);
    // The HPF2 row limits q for low-pass filters too, because this constructor and SetQ serve both
    // classes.
    q = AudioEffect_ClampParam(AUDIO_EFFECT_HPF2, 2, parameters[2]);
    UpdateCoefficients();
}

LPF2Effect::LPF2Effect(const float* parameters) : HPF2Effect(parameters, false) {}

void HPF2Effect::SetCutoff(float value) {
    cutoff = FilterEffect_ClampCutoff(value);
    UpdateCoefficients();
}

void HPF2Effect::SetQ(float value) {
    q = AudioEffect_ClampParam(AUDIO_EFFECT_HPF2, 2, value);
    UpdateCoefficients();
}

void HPF2Effect::SetParameter(int32_t index, float value) {
    switch (index) {
    case 0:
        SetBypass(value);
        break;
    case 1:
        SetCutoff(value);
        break;
    case 2:
        SetQ(value);
        break;
    default:
        break;
    }
}

void HPF2Effect::UpdateCoefficients() {
    // The cutoff as radians per sample: 1000 at a rate of 48000 gives about 0.131.
    const float w = cutoff * 6.2831855f / static_cast<float>(Audio_GetOutputSampleRate());
    const auto cs = static_cast<float>(std::cos(static_cast<double>(w)));
    const auto sn = static_cast<float>(std::sin(static_cast<double>(w)));
    const float alpha = sn / (q + q);
    const float a0 = 1.0f + alpha;
    a1 = cs * -2.0f / a0;
    a2 = (1.0f - alpha) / a0;
    // The high-pass numerators add up to 0, which removes a constant input. The low-pass ones add
    // up to the denominator's sum, which passes it unchanged.
    if (m_highPass) {
        b0 = b2 = (1.0f + cs) * 0.5f / a0;
        b1 = (-1.0f - cs) / a0;
    } else {
        b0 = b2 = (1.0f - cs) * 0.5f / a0;
        b1 = (1.0f - cs) / a0;
    }
}

void HPF2Effect::Process(float* samples, int64_t channels, int64_t frames) {
    // Channels beyond the limit have no filter state and keep their samples.
    const int64_t handled = std::min(channels, kEffectMaxChannels);
    for (int64_t f = 0; f < frames; ++f) {
        float* frame = samples + f * channels;
        for (int64_t c = 0; c < handled; ++c) {
            const float x = frame[c];
            const float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
            // The older value must move on before the newer one is overwritten.
            x2[c] = x1[c];
            x1[c] = x;
            y2[c] = y1[c];
            y1[c] = y;
            if (!bypass) frame[c] = y;
        }
    }
}
