// Inside the font drawing only: what every glyph quad of one draw shares (the image's device texture and
// texel size, the entry's source position, spread and inset, the four corner colour words, whether quads
// are cut to their glyph's reach) and the quad writer. Quads are six 24-byte vertices (top-left, top-right,
// bottom-right, bottom-right, bottom-left, top-left) of a triangle list at the drawing depth.
#pragma once

#include "sprite/font/font_sdf.h"

#include <cstdint>

class CFontKV;
struct CTexture;
struct FontGlyph;
struct GlyphCacheSlot;

struct GlyphQuads {
    CTexture* record = nullptr; // null: the font has no image to draw from
    float entryX = 0, entryY = 0;
    float spread = 0, inset = 0;
    uint32_t colours[4] = {};
    // Unrotated quads of cached distance fields are cut to their glyph's reach when this is on
    // (Font_SDFQuadCut); the pixels left out are those the whole quad leaves as they are.
    SDFQuadCut cut;

    // The font's image, the colour word (alpha byte over the colour) and, while corner ids are on, the ids
    // in the two lowest bits of each corner.
    GlyphQuads(const CFontKV& font, uint32_t colour, float alpha);
    // One glyph with its corners top-left, top-right, bottom-right, bottom-left (x, y pairs).
    void Emit(const FontGlyph& glyph, const float corners[8]) const;
    // The glyph of the plain form with its pen at (x, y): widened by one texel (and the spread) on every
    // side, the texel and the spread not scaled. slot: the cache slot holding the glyph, or null.
    void EmitPlain(const FontGlyph& glyph, const GlyphCacheSlot* slot, float x, float y, float xScale,
                   float yScale) const;
    // The unrotated glyph of the transformed form with its pen at (x, y) at those scales.
    void EmitAt(const FontGlyph& glyph, const GlyphCacheSlot* slot, float x, float y, float xScale,
                float yScale) const;

  private:
    // The glyph's rectangle on the image in texels (left, top, right, bottom): widened by one texel and
    // the inset on every side.
    void TexelRect(const FontGlyph& glyph, float texels[4]) const;
    // The quad of an unrotated glyph: box (left, top, right, bottom) on the target, texels on the image.
    void EmitBox(const FontGlyph& glyph, const GlyphCacheSlot* slot, float box[4], float xScale,
                 float yScale) const;
    void EmitRect(const float texels[4], const float corners[8]) const;
};

// The alpha byte of a draw: alpha x 255 truncated, limited to 0..255.
uint32_t Font_AlphaByte(float alpha);
