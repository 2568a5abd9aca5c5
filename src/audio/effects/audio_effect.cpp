/*
 * Supplies the gliding values that effect processors read and builds the processor for a kind
 * number. A processor calls Init when it is made, SetTarget when a parameter is written and
 * Advance once per frame before it reads current. Init places current on the target, so a new
 * instance starts without a glide.
 */
#include "audio/effects/audio_effect.h"

#include "audio/effects/bitcrusher_effect.h"
#include "audio/effects/delay_effect.h"
#include "audio/effects/filter_effects.h"
#include "audio/effects/gain_effect.h"
#include "audio/effects/reverb1_effect.h"
#include "audio/effects/tremolo_effect.h"

#include <cmath>

void SmoothedParam::Init(float value, float k) {
    coefficient = std::exp(k);
    oneMinusCoefficient = 1.0f - coefficient;
    target = current = value;
}

void RampedParam::Init(float value) {
    target = current = value;
    step = 0.0f;
    framesRemaining = 0;
}

// A write during a ramp starts a full new ramp from wherever current stands, so the value never
// jumps. Going from 0 to 0.72 over 720 frames gives a step of 0.001.
void RampedParam::SetTarget(float value) {
    target = value;
    framesRemaining = rampLength;
    step = (target - current) / static_cast<float>(rampLength);
}

void RampedParam::Advance() {
    // The 720 additions can gather rounding error; the call after the last one assigns the target
    // itself and so removes it.
    if (framesRemaining != 0) {
        --framesRemaining;
        current += step;
    } else {
        current = target;
        step = 0.0f;
    }
}

AudioEffect* AudioEffect_Create(int32_t type, const float* parameters) {
    switch (type) {
    case AUDIO_EFFECT_BITCRUSHER:
        return new BitcrusherEffect(parameters);
    case AUDIO_EFFECT_DELAY:
        return new DelayEffect(parameters);
    case AUDIO_EFFECT_GAIN:
        return new GainEffect(parameters);
    case AUDIO_EFFECT_HPF2:
        return new HPF2Effect(parameters);
    case AUDIO_EFFECT_LPF2:
        return new LPF2Effect(parameters);
    case AUDIO_EFFECT_REVERB1:
        return new Reverb1Effect(parameters);
    case AUDIO_EFFECT_TREMOLO:
        return new TremoloEffect(parameters);
    default:
        return nullptr;
    }
}
