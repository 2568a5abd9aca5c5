/*
 * Produces slow control waves by stepping a phase through precomputed tables of one cycle each.
 * The phase is a fraction of a cycle and grows by rate / sampleRate per sample, so both setters
 * must renew the increment.
 */
#include "audio/effects/wavetable_lfo.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kTableSize = 512;
constexpr int32_t kShapes = 5;

// Every shape stays within 0..1 for x in 0..1. The sine is moved back a quarter cycle so that it
// starts at 0.
float ShapeValue(int32_t shape, float x) {
    switch (shape) {
    case 0:
        return 1.0f - x;
    case 1:
        return x;
    case 2:
        return (std::sin(x * 6.2831855f - 1.5707964f) + 1.0f) * 0.5f;
    case 3:
        return x < 0.5f ? 0.0f : 1.0f;
    default:
        return x < 0.5f ? x + x : 2.0f - (x + x);
    }
}

struct ShapeTables {
    ShapeTables() {
        for (int32_t s = 0; s < kShapes; ++s)
            for (int32_t n = 0; n < kTableSize; ++n)
                entries[s][n] = ShapeValue(s, static_cast<float>(n) * 0.001953125f);
    }
    float entries[kShapes][kTableSize];
};

// Built by the first LFO, on whichever thread makes it; never rebuilt.
const ShapeTables& Tables() {
    static const ShapeTables tables;
    return tables;
}

} // namespace

WavetableLFO::WavetableLFO() {
    // Building the tables here keeps that work out of the first Sample call.
    Tables();
    SetRate(rate);
}

float WavetableLFO::Sample() {
    const float* table = Tables().entries[shape];
    const float p = std::clamp(phase, 0.0f, 1.0f) * kTableSize;
    const auto n = static_cast<int32_t>(p);
    const float f = p - static_cast<float>(n);
    const float a = n < kTableSize ? table[n] : table[n - kTableSize];
    // The entry after the last is the first: a phase of 0.999 gives p = 511.488 and blends entries
    // 511 and 0.
    const float b = n + 1 < kTableSize ? table[n + 1] : table[n + 1 - kTableSize];
    phase += increment;
    while (phase >= 1.0f)
        phase -= 1.0f;
    return a + (b - a) * f;
}

void WavetableLFO::SetRate(float value) {
    rate = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 20.0f);
    increment = sampleRate != 0 ? rate / static_cast<float>(sampleRate) : 0.0f;
}

void WavetableLFO::SetSampleRate(uint64_t frames) {
    sampleRate = frames;
    increment = sampleRate != 0 ? rate / static_cast<float>(sampleRate) : 0.0f;
}

void WavetableLFO::SetShape(int32_t value) {
    shape = std::clamp(value, 0, kShapes - 1);
}

void WavetableLFO::SetOffset(float value) {
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // Only the difference moves the phase, so setting the same offset again has no effect. Going
    // from 0.5 to 0 at phase 0.1 gives -0.4, which wraps to 0.6.
    phase += clamped - offset;
    offset = clamped;
    while (phase >= 1.0f)
        phase -= 1.0f;
    while (phase < 0.0f)
        phase += 1.0f;
}
