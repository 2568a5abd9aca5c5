/*
 * Lowers the sample rate and bit depth of a block in place by holding one captured sample per
 * channel and rounding it to a coarse grid. Parameter writes and the constructor go through the
 * same clamp, and Process relies on the resulting ranges for its divisions. The hold counter is
 * shared by all channels and persists between blocks, so the capture rhythm doesn't depend on
 * block size.
 */
#include "audio/effects/bitcrusher_effect.h"

#include "audio/effects/effect_params.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp(int32_t index, float value) {
    return AudioEffect_ClampParam(AUDIO_EFFECT_BITCRUSHER, index, value);
}

} // namespace

BitcrusherEffect::BitcrusherEffect(const float* parameters) {
    SetBypass(parameters[0]);
    gain.Init(Clamp(1, parameters[1]), kSlowSmoothing);
    factor = static_cast<int32_t>(Clamp(2, parameters[2]));
    resolution = static_cast<int32_t>(Clamp(3, parameters[3]));
    mix.Init(Clamp(4, parameters[4]));
}

void BitcrusherEffect::SetMix(float value) {
    mix.SetTarget(Clamp(4, value));
}

void BitcrusherEffect::SetParameter(int32_t index, float value) {
    switch (index) {
    case 0:
        SetBypass(value);
        break;
    case 1:
        gain.SetTarget(Clamp(1, value));
        break;
    case 2:
        factor = static_cast<int32_t>(Clamp(2, value));
        break;
    case 3:
        resolution = static_cast<int32_t>(Clamp(3, value));
        break;
    case 4:
        SetMix(value);
        break;
    default:
        break;
    }
}

void BitcrusherEffect::Process(float* samples, int64_t channels, int64_t frames) {
    const int64_t handled = std::min(channels, kEffectMaxChannels);
    for (int64_t f = 0; f < frames; ++f) {
        gain.Advance();
        mix.Advance();
        // Resolution is at least 2 after clamping, so levels is at least 2 and the divisor q below
        // is never zero.
        const float levels = static_cast<float>(static_cast<int64_t>(std::pow(2.0, resolution - 1)));
        // The stride is the full channel count even when fewer are handled; channels past the
        // eighth stay dry.
        float* frame = samples + f * channels;
        for (int64_t c = 0; c < handled; ++c) {
            const float x = frame[c];
            // Capturing goes on during bypass, so held is current when bypass ends.
            if (counter == 0) held[c] = std::clamp(gain.current * x, -1.0f, 1.0f);
            if (bypass) continue;
            // Positive values get one step fewer, as in signed integers. At 8 bits, 0.5 becomes
            // round(127 x 0.5) / 127 = 64/127, while -0.5 becomes -64/128.
            const float q = held[c] > 0.0f ? levels - 1.0f : levels;
            held[c] = std::round(q * held[c]) / q;
            frame[c] = (1.0f - mix.current) * x + mix.current * held[c];
        }
        // The clamp keeps factor at 1 or more, which this modulo needs.
        counter = (counter + 1) % static_cast<uint64_t>(factor);
    }
}
