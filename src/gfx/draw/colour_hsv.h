// Script colours (0xBBGGRR, the top byte ignored) to hue, saturation and value and back. All three are
// on a 0..255 scale (hue 255 is a full turn) and computed in single precision, so that scripts get the
// same fractions for the same colour everywhere.
#pragma once

#include <cstdint>

struct ColourHSV {
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;

    ColourHSV() = default;
    // Each held to 0..255; NaN is 0.
    ColourHSV(float h, float s, float v);

    // The channels as fractions of 255: value the largest, saturation (largest - smallest) / largest (0 for
    // black), hue from the 60-degree sectors made non-negative; each times 255 (hue times 255 / 360),
    // unrounded.
    static ColourHSV FromColour(uint32_t colour);
    // Hue 255 (a full turn) is hue 0; each channel is trunc(x * 255 + 0.5) held to 0..255.
    uint32_t ToColour() const;
};
