/*
 * Holds the bounds, defaults and rounding rule of each effect parameter and applies them to
 * written values. A kind number selects a table, and the position of a row in it is the parameter
 * index used by the effect structs and by the processors' constructors and SetParameter.
 * Reordering rows therefore means changing those indices too. The tables are constants with static
 * lifetime, so the returned pointers stay valid and need no release.
 */
#include "audio/effects/effect_params.h"

#include "audio/effects/audio_effect.h"

#include <cfloat>
#include <cmath>

namespace {

// Because this row is floored, 0.5 is stored as 0 and leaves bypass off; after clamping the value
// is exactly 0 or 1.
constexpr AudioEffectParamDesc kBypass = {"bypass", 0.0f, 1.0f, 0.0f, true};

// The lower bounds of factor and resolution are needed by the bitcrusher, which takes a modulo by
// factor and divides by a level count derived from resolution. A gain limit of FLT_MAX rejects
// only infinity.
constexpr AudioEffectParamDesc kBitcrusher[] = {kBypass,
                                                {"gain", 0.0f, FLT_MAX, 1.0f, false},
                                                {"factor", 1.0f, 100.0f, 20.0f, true},
                                                {"resolution", 2.0f, 16.0f, 8.0f, true},
                                                {"mix", 0.0f, 1.0f, 0.8f, false}};
// The upper bound of time matches the five seconds for which DelayEffect sizes its line; raising
// it means enlarging the line as well.
constexpr AudioEffectParamDesc kDelay[] = {kBypass,
                                           {"time", 0.0f, 5.0f, 0.2f, false},
                                           {"feedback", 0.0f, 1.0f, 0.5f, false},
                                           {"mix", 0.0f, 1.0f, 0.35f, false}};
constexpr AudioEffectParamDesc kGain[] = {kBypass, {"gain", 0.0f, FLT_MAX, 0.5f, false}};
// For both filters, a write to cutoff through the effect struct uses FilterEffect_ClampCutoff
// instead of these bounds; the row's name and default are still used.
constexpr AudioEffectParamDesc kHPF2[] = {
    kBypass, {"cutoff", 10.0f, 20000.0f, 1500.0f, false}, {"q", 1.0f, 100.0f, 1.5f, false}};
constexpr AudioEffectParamDesc kLPF2[] = {
    kBypass, {"cutoff", 10.0f, 20000.0f, 500.0f, false}, {"q", 1.0f, 100.0f, 1.5f, false}};
constexpr AudioEffectParamDesc kReverb1[] = {kBypass,
                                             {"size", 0.0f, 1.0f, 0.7f, false},
                                             {"damp", 0.0f, 1.0f, 0.1f, false},
                                             {"mix", 0.0f, 1.0f, 0.35f, false}};
constexpr AudioEffectParamDesc kTremolo[] = {kBypass,
                                             {"rate", 0.0f, 20.0f, 5.0f, false},
                                             {"intensity", 0.0f, 1.0f, 1.0f, false},
                                             {"offset", 0.0f, 1.0f, 0.0f, false},
                                             {"shape", 0.0f, 4.0f, 0.0f, true}};

// The count comes from the array type, so adding a row to a table updates it without a separate
// constant.
template <int32_t N> const AudioEffectParamDesc* Rows(const AudioEffectParamDesc (&rows)[N], int32_t* count) {
    *count = N;
    return rows;
}

} // namespace

const AudioEffectParamDesc* AudioEffect_ParamTable(int32_t type, int32_t* count) {
    switch (type) {
    case AUDIO_EFFECT_BITCRUSHER:
        return Rows(kBitcrusher, count);
    case AUDIO_EFFECT_DELAY:
        return Rows(kDelay, count);
    case AUDIO_EFFECT_GAIN:
        return Rows(kGain, count);
    case AUDIO_EFFECT_HPF2:
        return Rows(kHPF2, count);
    case AUDIO_EFFECT_LPF2:
        return Rows(kLPF2, count);
    case AUDIO_EFFECT_REVERB1:
        return Rows(kReverb1, count);
    case AUDIO_EFFECT_TREMOLO:
        return Rows(kTremolo, count);
    default:
        *count = 0;
        return nullptr;
    }
}

float AudioEffect_ClampParam(const AudioEffectParamDesc& row, float value) {
    float clamped = value;
    // NaN needs its own test, since both comparisons are false for it and it would pass through
    // unchanged.
    if (std::isnan(value) || value < row.minimum)
        clamped = row.minimum;
    else if (value > row.maximum)
        clamped = row.maximum;
    // Flooring comes after clamping. Integer rows have whole bounds, so the result stays in range:
    // for resolution, 7.9 gives 7, 1.5 gives 2 and 40 gives 16.
    return row.integer ? std::floor(clamped) : clamped;
}

// An unknown kind leaves count at 0, so the index test fails and rows is not dereferenced.
float AudioEffect_ClampParam(int32_t type, int32_t index, float value) {
    int32_t count = 0;
    const AudioEffectParamDesc* rows = AudioEffect_ParamTable(type, &count);
    return index >= 0 && index < count ? AudioEffect_ClampParam(rows[index], value) : value;
}
