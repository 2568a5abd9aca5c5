// A small RGBA canvas for drawing the game's sprites procedurally: filled shapes, thick lines and
// labels in a built-in 5 x 7 block font (the game uses no fonts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r, g, b, a;
};

class Canvas {
  public:
    Canvas(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    // The alpha of pixel (x, y).
    uint8_t Alpha(int32_t x, int32_t y) const;

    void Pixel(int32_t x, int32_t y, Rgba colour);
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba colour); // corners included
    // The ellipse inside the box of centre (cx, cy) and half-axes (rx, ry).
    void Ellipse(float cx, float cy, float rx, float ry, Rgba colour);
    void Line(float x0, float y0, float x1, float y1, float thickness, Rgba colour);
    // A filled triangle.
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba colour);
    // Text in the block font, each dot scale x scale pixels, centred on (cx, cy). Letters A-Z, digits,
    // space.
    void Label(const std::string& text, int32_t cx, int32_t cy, int32_t scale, Rgba colour);
    static int32_t LabelWidth(const std::string& text, int32_t scale);

  private:
    int32_t m_width, m_height;
    std::vector<uint8_t> m_pixels;
};
