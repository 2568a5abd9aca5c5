#include "gamedata/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

// Rows top first, bit 4 the leftmost dot.
const std::map<char, std::array<uint8_t, 7>>& Font() {
    static const std::map<char, std::array<uint8_t, 7>> font = {
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
        {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
        {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
        {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
        {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
        {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
        {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
        {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
        {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
        {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
        {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
        {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
        {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
        {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
        {' ', {0, 0, 0, 0, 0, 0, 0}},
    };
    return font;
}

} // namespace

Canvas::Canvas(int32_t width, int32_t height)
    : m_width(width), m_height(height),
      m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}

uint8_t Canvas::Alpha(int32_t x, int32_t y) const {
    return m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4 + 3];
}

void Canvas::Pixel(int32_t x, int32_t y, Rgba colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* p =
        &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4];
    p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
}

void Canvas::Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba colour) {
    for (int32_t y = std::max(y0, 0); y <= std::min(y1, m_height - 1); ++y)
        for (int32_t x = std::max(x0, 0); x <= std::min(x1, m_width - 1); ++x)
            Pixel(x, y, colour);
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, Rgba colour) {
    if (rx <= 0 || ry <= 0) return;
    const int32_t y0 = static_cast<int32_t>(std::floor(cy - ry)),
                  y1 = static_cast<int32_t>(std::ceil(cy + ry));
    const int32_t x0 = static_cast<int32_t>(std::floor(cx - rx)),
                  x1 = static_cast<int32_t>(std::ceil(cx + rx));
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx,
                        dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) Pixel(x, y, colour);
        }
}

void Canvas::Line(float x0, float y0, float x1, float y1, float thickness, Rgba colour) {
    const float length = std::hypot(x1 - x0, y1 - y0);
    const int32_t steps = std::max(1, static_cast<int32_t>(length));
    for (int32_t i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        Ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, thickness / 2, colour);
    }
}

void Canvas::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba colour) {
    const int32_t minY = static_cast<int32_t>(std::floor(std::min({y0, y1, y2})));
    const int32_t maxY = static_cast<int32_t>(std::ceil(std::max({y0, y1, y2})));
    const int32_t minX = static_cast<int32_t>(std::floor(std::min({x0, x1, x2})));
    const int32_t maxX = static_cast<int32_t>(std::ceil(std::max({x0, x1, x2})));
    auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int32_t y = minY; y <= maxY; ++y)
        for (int32_t x = minX; x <= maxX; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float a = edge(x0, y0, x1, y1, px, py), b = edge(x1, y1, x2, y2, px, py),
                        c = edge(x2, y2, x0, y0, px, py);
            if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) Pixel(x, y, colour);
        }
}

int32_t Canvas::LabelWidth(const std::string& text, int32_t scale) {
    return text.empty() ? 0 : (static_cast<int32_t>(text.size()) * 6 - 1) * scale;
}

void Canvas::Label(const std::string& text, int32_t cx, int32_t cy, int32_t scale, Rgba colour) {
    int32_t x = cx - LabelWidth(text, scale) / 2;
    const int32_t y = cy - 7 * scale / 2;
    for (char c : text) {
        const auto glyph = Font().find(c);
        if (glyph != Font().end())
            for (int32_t row = 0; row < 7; ++row)
                for (int32_t col = 0; col < 5; ++col)
                    if (glyph->second[static_cast<size_t>(row)] & (0x10 >> col))
                        Rect(x + col * scale, y + row * scale, x + (col + 1) * scale - 1,
                             y + (row + 1) * scale - 1, colour);
        x += 6 * scale;
    }
}
