// Colour glyph drawing: a four-corner gradient over the whole line (c1 top-left, c2 top-right, c3
// bottom-right, c4 bottom-left), each glyph taking the colours at its share of the line's width and drawn
// through the texture rectangle calls; sprite fonts draw their frames the general way. A line of width 0
// takes the colours at fraction 0.
#include "gfx/draw/primitives.h"
#include "gfx/draw/texture_draw.h"
#include "sprite/font/font.h"
#include "sprite/font/font_draw_quads.h"
#include "sprite/font/font_sdf.h"
#include "sprite/sprite.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

struct Gradient {
    uint32_t c1, c2, c3, c4;
    float total;

    float Fraction(float at) const { return total != 0.0f ? at / total : 0.0f; }
    // Top-left, top-right, bottom-right, bottom-left of a glyph spanning [from, to) of the line.
    void Corners(float from, float to, uint32_t out[4]) const {
        const float f0 = Fraction(from), f1 = Fraction(to);
        out[0] = Colour_Merge(c1, c2, f0);
        out[1] = Colour_Merge(c1, c2, f1);
        out[2] = Colour_Merge(c4, c3, f1);
        out[3] = Colour_Merge(c4, c3, f0);
    }
};

// One glyph rectangle at (x, y) with the scales and angle (radians), from the entry or the texture.
void DrawGlyphPart(const CFontKV& font, const FontGlyph& glyph, float x, float y, float xScale, float yScale,
                   float angle, const uint32_t colours[4], float alpha) {
    const float left = glyph.x - 1, top = glyph.y - 1, w = glyph.w + 2, h = glyph.h + 2;
    if (font.entry != nullptr)
        GR_Texture_DrawPartExtTPE(font.entry, left, top, w, h, x, y, xScale, yScale, angle, colours[0],
                                  colours[1], colours[2], colours[3], alpha);
    else
        GR_Texture_DrawPartExt(font.texture, left, top, w, h, x, y, xScale, yScale, angle, colours[0],
                               colours[1], colours[2], colours[3], alpha);
}

} // namespace

void CFontKV::DrawTextColor(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    if (text == nullptr) return;
    const Gradient gradient{c1, c2, c3, c4, static_cast<float>(GetWidth(text, 0.0f))};
    uint32_t colours[4];
    float sum = 0;
    if (sprite >= 0) {
        const CSprite* frames = Sprite_Get(sprite);
        if (frames == nullptr) return;
        for (const uint32_t* code = text; *code != 0; ++code) {
            const FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*code));
            if (glyph == nullptr) continue;
            const float advance = glyph->advance * xScale;
            if (glyph->code != ' ') {
                gradient.Corners(sum, sum + advance, colours);
                frames->DrawGeneral(glyph->w, 0, 0, frames->width, frames->height, x + glyph->offset * xScale,
                                    y, xScale, yScale, 0, colours[0], colours[1], colours[2], colours[3],
                                    alpha);
            }
            x += advance;
            sum += advance;
        }
        return;
    }
    if (entry == nullptr && texture < 0) return;
    FontSDFScope sdfScope(*this);
    const float t = IsSDF() ? static_cast<float>(spread) : 0.0f;
    y -= ascenderOffset * yScale;
    const FontGlyph* previous = nullptr;
    for (const uint32_t* code = text; *code != 0; ++code) {
        FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*code));
        if (glyph == nullptr) continue;
        if (previous != nullptr && glyph->kerningCount > 0)
            if (const FontKerning* pair = FindKerning(previous->code, glyph)) x += pair->amount * xScale;
        if (glyph->w * glyph->h > 0) {
            const float advance = glyph->advance * xScale;
            gradient.Corners(sum, sum + advance, colours);
            DrawGlyphPart(*this, *glyph, x + glyph->offset - t - 1, y - 1 - t,
                          entry != nullptr ? xScale : 1.0f, entry != nullptr ? yScale : 1.0f, 0.0f, colours,
                          alpha);
            sum += advance;
        }
        x += glyph->advance * xScale;
        previous = glyph;
    }
    sdfScope.End();
}

void CFontKV::DrawTextTransformedColor(float x, float y, const uint32_t* text, float sx, float sy,
                                       float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                       float alpha) {
    if (text == nullptr) return;
    const Gradient gradient{c1, c2, c3, c4, static_cast<float>(GetWidth(text, 0.0f))};
    const float r = angle * kDegreesToRadians, s = std::sin(r), c = std::cos(r);
    uint32_t colours[4];
    float sum = 0;
    if (sprite >= 0) {
        const CSprite* frames = Sprite_Get(sprite);
        if (frames == nullptr) return;
        x -= ascenderOffset * s * sy;
        y -= ascenderOffset * c * sy;
        const float ox = frames->xOrigin, oy = frames->yOrigin;
        x += ox * c * sx + oy * s * sx;
        y += -ox * s * sx + oy * c * sx;
        for (const uint32_t* code = text; *code != 0; ++code) {
            const FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*code));
            if (glyph == nullptr) continue;
            const float advance = glyph->advance * xScale;
            if (glyph->code != ' ') {
                gradient.Corners(sum, sum + advance, colours);
                frames->DrawGeneral(glyph->w, 0, 0, frames->width, frames->height, x + glyph->offset * c * sx,
                                    y - glyph->offset * s * sx, sx, sy, angle, colours[0], colours[1],
                                    colours[2], colours[3], alpha);
            }
            sum += advance;
            x += glyph->advance * c * sx;
            y -= glyph->advance * s * sx;
        }
        return;
    }
    if (entry == nullptr && texture < 0) return;
    FontSDFScope sdfScope(*this);
    const float k = (IsSDF() ? static_cast<float>(spread) : 0.0f) + 1;
    x -= ascenderOffset * s * sy;
    y -= ascenderOffset * c * sy;
    const FontGlyph* previous = nullptr;
    for (const uint32_t* code = text; *code != 0; ++code) {
        FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*code));
        if (glyph == nullptr) continue;
        if (previous != nullptr && glyph->kerningCount > 0)
            if (const FontKerning* pair = FindKerning(previous->code, glyph)) {
                x += pair->amount * c * sx;
                y -= pair->amount * s * sx;
            }
        if (glyph->w * glyph->h > 0) {
            const float advance = glyph->advance * xScale;
            gradient.Corners(sum, sum + advance, colours);
            const float px = x + glyph->offset * c * sx - k * c * sx - k * s * sy;
            const float py = y - glyph->offset * s * sx + k * s * sx - k * c * sy;
            DrawGlyphPart(*this, *glyph, px, py, sx, sy, r, colours, alpha);
            sum += advance;
        }
        x += glyph->advance * c * sx;
        y -= glyph->advance * s * sx;
        previous = glyph;
    }
    sdfScope.End();
}
