/*
 * Varies the loudness of each channel with its own LFO, to a depth set by a smoothed intensity
 * that all channels of a frame share. Setters clamp their value and pass it on to the LFOs, which
 * keep the phase between calls.
 */
#include "audio/effects/tremolo_effect.h"

#include "audio/audio_output.h"
#include "audio/effects/effect_params.h"

#include <algorithm>

namespace {

float Clamp(int32_t index, float value) {
    return AudioEffect_ClampParam(AUDIO_EFFECT_TREMOLO, index, value);
}

} // namespace

TremoloEffect::TremoloEffect(const float* parameters) {
    intensity.Init(0.0f, kSlowSmoothing);
    SetBypass(parameters[0]);
    SetRate(parameters[1]);
    SetOffset(parameters[3]);
    SetShape(parameters[4]);
    intensity.Init(Clamp(2, parameters[2]), kSlowSmoothing);
    // SetSampleRate works out the increment again from the stored rate, so it can come after
    // SetRate.
    for (WavetableLFO& lfo : lfos)
        lfo.SetSampleRate(static_cast<uint64_t>(Audio_GetOutputSampleRate()));
}

void TremoloEffect::SetRate(float value) {
    for (WavetableLFO& lfo : lfos)
        lfo.SetRate(Clamp(1, value));
}

void TremoloEffect::SetOffset(float value) {
    // An offset of 0.5 puts the odd channels half a cycle away from the even ones.
    for (int64_t c = 1; c < kEffectMaxChannels; c += 2)
        lfos[c].SetOffset(Clamp(3, value));
}

void TremoloEffect::SetShape(float value) {
    // The cast drops the fraction, so 2.9 selects shape 2.
    for (WavetableLFO& lfo : lfos)
        lfo.SetShape(static_cast<int32_t>(Clamp(4, value)));
}

void TremoloEffect::SetParameter(int32_t index, float value) {
    switch (index) {
    case 0:
        SetBypass(value);
        break;
    case 1:
        SetRate(value);
        break;
    case 2:
        intensity.SetTarget(Clamp(2, value));
        break;
    case 3:
        SetOffset(value);
        break;
    case 4:
        SetShape(value);
        break;
    default:
        break;
    }
}

void TremoloEffect::Process(float* samples, int64_t channels, int64_t frames) {
    const int64_t handled = std::min(channels, kEffectMaxChannels);
    for (int64_t f = 0; f < frames; ++f) {
        intensity.Advance();
        const float i = intensity.current;
        float* frame = samples + f * channels;
        for (int64_t c = 0; c < handled; ++c) {
            const float l = lfos[c].Sample();
            // With an intensity of 0.5 and an LFO value of 0.2, the sample is scaled by 0.5 + 0.1
            // = 0.6.
            if (!bypass) frame[c] = (1.0f - i) * frame[c] + frame[c] * l * i;
        }
    }
}
