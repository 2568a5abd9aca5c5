// Inside the font drawing only: what every glyph quad of one draw shares (the image's device texture and
// texel size, the entry's source position, spread and inset, the four corner colour words) and the quad
// writer. Quads are six 24-byte vertices (top-left, top-right, bottom-right, bottom-right, bottom-left,
// top-left) of a triangle list at the drawing depth.
#pragma once

#include <cstdint>

class CFontKV;
struct CTexture;
struct FontGlyph;

struct GlyphQuads {
    CTexture* record = nullptr; // null: the font has no image to draw from
    float entryX = 0, entryY = 0;
    float spread = 0, inset = 0;
    uint32_t colours[4] = {};

    // The font's image, the colour word (alpha byte over the colour) and, while corner ids are on, the ids
    // in the two lowest bits of each corner.
    GlyphQuads(const CFontKV& font, uint32_t colour, float alpha);
    // One glyph with its corners top-left, top-right, bottom-right, bottom-left (x, y pairs).
    void Emit(const FontGlyph& glyph, const float corners[8]) const;
    // The glyph of the plain form with its pen at (x, y): widened by one texel (and the spread) on every
    // side, the texel and the spread not scaled.
    void EmitPlain(const FontGlyph& glyph, float x, float y, float xScale, float yScale) const;
    // The unrotated glyph of the transformed form with its pen at (x, y) at those scales.
    void EmitAt(const FontGlyph& glyph, float x, float y, float xScale, float yScale) const;
};

// The alpha byte of a draw: alpha x 255 truncated, limited to 0..255.
uint32_t Font_AlphaByte(float alpha);
