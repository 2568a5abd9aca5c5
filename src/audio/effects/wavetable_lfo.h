// WavetableLFO: a low-frequency oscillator that reads one of five shapes (falling saw, rising saw,
// sine, square, triangle) from tables of 512 entries shared by every LFO, interpolating linearly
// between adjacent entries.
#pragma once

#include <cstdint>

class WavetableLFO {
  public:
    // Rate 1, shape 0, phase 0, 48000 frames per second; builds the shared tables on first use.
    WavetableLFO();

    // The value at the current phase; then the phase moves on by one sample.
    float Sample();
    // Cycles per second, clamped to 0..20.
    void SetRate(float value);
    void SetSampleRate(uint64_t frames);
    // 0..4; values outside take the nearer end.
    void SetShape(int32_t value);
    // Shifts the phase by the change of the offset (clamped to 0..1) and wraps it into 0..1.
    void SetOffset(float value);

    uint64_t sampleRate = 48000;
    int32_t shape = 0;
    float rate = 1.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float offset = 0.0f;
};
