/*
 * Converts a packed colour to hue, saturation and value and back through six 60-degree hue
 * sectors. The constructor limits what FromColour computes, and ToColour rounds only when it packs
 * the channels.
 */
#include "gfx/draw/colour_hsv.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t Channel(float unit) {
    const float scaled = std::trunc(unit * 255.0f + 0.5f);
    return static_cast<uint32_t>(std::clamp(scaled, 0.0f, 255.0f));
}

// x held to 0..255, NaN taken as 0 (a clamp would pass it through to the integer conversions).
float Held(float x) {
    return x > 0.0f ? std::min(x, 255.0f) : 0.0f;
}

} // namespace

ColourHSV::ColourHSV(float h, float s, float v) : hue(Held(h)), saturation(Held(s)), value(Held(v)) {}

ColourHSV ColourHSV::FromColour(uint32_t colour) {
    const float r = static_cast<float>(colour & 0xff) / 255.0f;
    const float g = static_cast<float>((colour >> 8) & 0xff) / 255.0f;
    const float b = static_cast<float>((colour >> 16) & 0xff) / 255.0f;
    const float largest = std::max({r, g, b});
    const float range = largest - std::min({r, g, b});
    float degrees = 0.0f, saturation = 0.0f;
    if (largest != 0.0f) saturation = range / largest;
    // Greys and black have no range to divide by, so they keep hue 0.
    if (saturation != 0.0f) {
        if (r == largest)
            degrees = (g - b) * 60.0f / range;
        else if (g == largest)
            degrees = (b - r) * 60.0f / range + 120.0f;
        else
            degrees = (r - g) * 60.0f / range + 240.0f;
        // Red as the largest with more blue than green falls below zero: 0xFF00FF gives -60, which
        // becomes 300 degrees, hue 212.5.
        if (degrees < 0.0f) degrees += 360.0f;
    }
    return ColourHSV(degrees * 255.0f / 360.0f, saturation * 255.0f, largest * 255.0f);
}

uint32_t ColourHSV::ToColour() const {
    const float s = saturation / 255.0f, v = value / 255.0f;
    float sectors = hue * 360.0f / 255.0f / 60.0f;
    // A full turn would otherwise be sector 6 and take the default case, turning pure red into
    // magenta.
    if (sectors >= 6.0f) sectors = 0.0f;
    const int sector = static_cast<int>(sectors);
    const float f = sectors - static_cast<float>(sector);
    // Within a sector p is the smallest channel, q falls from v to p and t rises from p to v. Hue
    // 85 gives sector 2 with f = 0, so full saturation and value yield pure green.
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float r, g, b;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return Channel(r) | Channel(g) << 8 | Channel(b) << 16;
}
