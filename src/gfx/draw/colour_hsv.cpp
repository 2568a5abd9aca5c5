#include "gfx/draw/colour_hsv.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t Channel(float unit) {
    const float scaled = std::trunc(unit * 255.0f + 0.5f);
    return static_cast<uint32_t>(std::clamp(scaled, 0.0f, 255.0f));
}

} // namespace

ColourHSV Colour_RGBToHSV(uint32_t colour) {
    const float r = static_cast<float>(colour & 0xff);
    const float g = static_cast<float>((colour >> 8) & 0xff);
    const float b = static_cast<float>((colour >> 16) & 0xff);
    const float largest = std::max({r, g, b});
    const float smallest = std::min({r, g, b});
    const float range = largest - smallest;
    ColourHSV hsv{0.0f, 0.0f, largest};
    if (largest > 0.0f) hsv.saturation = range / largest * 255.0f;
    if (range > 0.0f) {
        float degrees;
        if (largest == r)
            degrees = 60.0f * (g - b) / range;
        else if (largest == g)
            degrees = 60.0f * (b - r) / range + 120.0f;
        else
            degrees = 60.0f * (r - g) / range + 240.0f;
        if (degrees < 0.0f) degrees += 360.0f;
        hsv.hue = degrees * 255.0f / 360.0f;
    }
    return hsv;
}

uint32_t Colour_HSVToRGB(float hue, float saturation, float value) {
    hue = std::clamp(hue, 0.0f, 255.0f);
    saturation = std::clamp(saturation, 0.0f, 255.0f) / 255.0f;
    value = std::clamp(value, 0.0f, 255.0f) / 255.0f;
    float sectors = hue * 360.0f / 255.0f / 60.0f;
    if (sectors >= 6.0f) sectors = 0.0f;
    const int sector = static_cast<int>(sectors);
    const float f = sectors - static_cast<float>(sector);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    float r, g, b;
    switch (sector) {
    case 0:
        r = value, g = t, b = p;
        break;
    case 1:
        r = q, g = value, b = p;
        break;
    case 2:
        r = p, g = value, b = t;
        break;
    case 3:
        r = p, g = q, b = value;
        break;
    case 4:
        r = t, g = p, b = value;
        break;
    default:
        r = value, g = p, b = q;
        break;
    }
    return Channel(r) | Channel(g) << 8 | Channel(b) << 16;
}
