/*
 * Adds reverberation by feeding each scaled-down sample to parallel comb filters, sending their
 * sum through all-pass filters in series and blending the result with the input. The constructor
 * lays the filters out channel by channel, and Process relies on that order to find them. Size and
 * damp are written straight into every comb, while the mix advances once per frame.
 */
#include "audio/effects/reverb1_effect.h"

#include "audio/effects/effect_params.h"
#include "base/memory/memory_manager.h"

#include <algorithm>
#include <iterator>

namespace {

// Delays in frames that do not follow the output rate: 1116 frames last about 25 ms at 44100 and
// 23 ms at 48000.
constexpr uint64_t kCombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr uint64_t kAllpassLengths[4] = {556, 441, 341, 225};
constexpr uint64_t kStereoSpread = 23;
constexpr int64_t kCombsPerChannel = 8;
constexpr int64_t kAllpassesPerChannel = 4;
// Makes up for the gain of the combs. With a feedback of 0.98 a steady input grows 50 times in
// each comb, so the eight together give 50 * 8 * 0.015 = 6 times the input.
constexpr float kInputGain = 0.015f;

float* ZeroedBlock(uint64_t frames) {
    return static_cast<float*>(MemoryManager_Alloc(sizeof(float) * frames, __FILE__, __LINE__, true));
}

float Clamp(int32_t index, float value) {
    return AudioEffect_ClampParam(AUDIO_EFFECT_REVERB1, index, value);
}

} // namespace

// Without a block the length is 0, which tells Process to skip the filter. The length reads block,
// so block must stay declared before it.
CombFilter::CombFilter(uint64_t frames) : block(ZeroedBlock(frames)), length(block != nullptr ? frames : 0) {}

CombFilter::~CombFilter() {
    MemoryManager_Free(block);
}

AllpassFilter::AllpassFilter(uint64_t frames)
    : block(ZeroedBlock(frames)), length(block != nullptr ? frames : 0) {}

AllpassFilter::~AllpassFilter() {
    MemoryManager_Free(block);
}

Reverb1Effect::Reverb1Effect(const float* parameters) {
    // Room first, so that every filter made is kept; a refused allocation frees the ones made.
    combs.reserve(4 * 2 * std::size(kCombLengths));
    allpasses.reserve(4 * 2 * std::size(kAllpassLengths));
    try {
        for (int set = 0; set < 4; ++set) {
            // Channel 0 gets combs 0 to 7, and channel 1 gets 8 to 15, the first of them 1116 + 23
            // = 1139 frames long.
            for (uint64_t spread : {uint64_t{0}, kStereoSpread})
                for (uint64_t length : kCombLengths)
                    combs.push_back(new CombFilter(length + spread));
            for (uint64_t spread : {uint64_t{0}, kStereoSpread})
                for (uint64_t length : kAllpassLengths)
                    allpasses.push_back(new AllpassFilter(length + spread));
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the filters must be freed
        // here.
        FreeFilters();
        throw;
    }
    SetBypass(parameters[0]);
    // SetSize and SetDamp write into the combs, so the filters must exist by now.
    SetSize(parameters[1]);
    SetDamp(parameters[2]);
    mix.Init(Clamp(3, parameters[3]));
}

Reverb1Effect::~Reverb1Effect() {
    FreeFilters();
}

void Reverb1Effect::FreeFilters() {
    for (CombFilter* comb : combs)
        delete comb;
    for (AllpassFilter* allpass : allpasses)
        delete allpass;
    combs.clear();
    allpasses.clear();
}

void Reverb1Effect::SetSize(float value) {
    // A size of 0.5 gives a feedback of 0.84.
    roomFeedback = Clamp(1, value) * 0.28f + 0.7f;
    for (CombFilter* comb : combs)
        comb->feedback = std::clamp(roomFeedback, 0.0f, 1.0f);
}

void Reverb1Effect::SetDamp(float value) {
    damping = Clamp(2, value) * 0.4f;
    for (CombFilter* comb : combs) {
        comb->damp1 = std::clamp(damping, 0.0f, 1.0f);
        // The two factors add up to 1, so damping dulls the echoes without raising the level in
        // the loop.
        comb->damp2 = 1.0f - comb->damp1;
    }
}

void Reverb1Effect::SetMix(float value) {
    mix.SetTarget(Clamp(3, value));
}

void Reverb1Effect::SetParameter(int32_t index, float value) {
    switch (index) {
    case 0:
        SetBypass(value);
        break;
    case 1:
        SetSize(value);
        break;
    case 2:
        SetDamp(value);
        break;
    case 3:
        SetMix(value);
        break;
    default:
        break;
    }
}

void Reverb1Effect::Process(float* samples, int64_t channels, int64_t frames) {
    const int64_t handled = std::min(channels, kEffectMaxChannels);
    for (int64_t f = 0; f < frames; ++f) {
        mix.Advance();
        // With a mix of 0 the input is written back, while the filters below still take it in.
        const float m = bypass ? 0.0f : mix.current;
        float* frame = samples + f * channels;
        for (int64_t c = 0; c < handled; ++c) {
            const float x = frame[c];
            const float in = x * kInputGain;
            float sum = 0.0f;
            for (int64_t i = 0; i < kCombsPerChannel; ++i) {
                CombFilter& comb = *combs[c * kCombsPerChannel + i];
                if (comb.length == 0) continue;
                // This slot was written length frames ago. It must be read before the new value
                // replaces it.
                const float y = comb.block[comb.position];
                comb.filterStore = y * comb.damp2 + comb.filterStore * comb.damp1;
                comb.block[comb.position] = comb.filterStore * comb.feedback + in;
                if (++comb.position == comb.length) comb.position = 0;
                sum += y;
            }
            float v = sum;
            for (int64_t i = 0; i < kAllpassesPerChannel; ++i) {
                AllpassFilter& allpass = *allpasses[c * kAllpassesPerChannel + i];
                if (allpass.length == 0) continue;
                const float b = allpass.block[allpass.position];
                // v is still this stage's input here, and it becomes the output only after the
                // block has taken it in.
                allpass.block[allpass.position] = b * allpass.feedback + v;
                if (++allpass.position == allpass.length) allpass.position = 0;
                v = b - v;
            }
            frame[c] = (1.0f - m) * x + m * v;
        }
    }
}
