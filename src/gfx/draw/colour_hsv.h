// Script colours (0xBBGGRR) to hue, saturation and value and back, each of the three scaled to 0..255.
#pragma once

#include <cstdint>

struct ColourHSV {
    float hue, saturation, value;
};

// Value is the largest channel; saturation (largest - smallest) / largest (0 for black); hue from the
// 60-degree sectors, made non-negative, times 255 / 360.
ColourHSV Colour_RGBToHSV(uint32_t colour);
// Each input held to 0..255 first; hue 255 (a full turn) is hue 0. Each channel is trunc(x * 255 + 0.5)
// held to 0..255.
uint32_t Colour_HSVToRGB(float hue, float saturation, float value);
