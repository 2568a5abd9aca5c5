// Plain and transformed glyph drawing: quads written straight into the batch, glyph by glyph with kerning;
// sprite fonts draw their frames. Fonts with SDF glyphs draw between Font_SetupSDF and
// Font_ResetSDFShaderState.
#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/font/font.h"
#include "sprite/font/font_draw_quads.h"
#include "sprite/font/font_sdf.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Within a thousandth of a whole number: a pixel centre this close to a texel centre samples it alone, to
// the filter's precision.
bool IsWhole(float value) {
    return std::fabs(value - std::round(value)) <= 1e-3f;
}

} // namespace

uint32_t Font_AlphaByte(float alpha) {
    const float scaled = alpha * 255.0f;
    if (!(scaled >= 0.0f)) return 0;
    return scaled > 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

GlyphQuads::GlyphQuads(const CFontKV& font, uint32_t colour, float alpha) {
    const int32_t id = font.ImageTextureId();
    if (font.entry != nullptr || id >= 0) record = GR_Texture_Get(id, false, false, false, true);
    if (record != nullptr && record->texture == nullptr) record = nullptr;
    if (font.entry != nullptr) {
        entryX = font.entry->x;
        entryY = font.entry->y;
    }
    spread = font.IsSDF() ? static_cast<float>(font.spread) : 0.0f;
    inset = font.texelInset;
    const uint32_t word = colour | Font_AlphaByte(alpha) << 24;
    for (uint32_t& corner : colours)
        corner = word;
    if (GR_Draw_GetCornerIds()) {
        colours[0] &= ~0x10001u;
        colours[1] = (colours[1] & ~0x10000u) | 0x1u;
        colours[2] = (colours[2] & ~0x1u) | 0x10000u;
        colours[3] |= 0x10001u;
    }
}

void GlyphQuads::TexelRect(const FontGlyph& glyph, float texels[4]) const {
    texels[0] = entryX + glyph.x - 1 - inset;
    texels[1] = entryY + glyph.y - 1 - inset;
    texels[2] = entryX + glyph.x - 1 + (glyph.w + 2) + inset;
    texels[3] = entryY + glyph.y - 1 + (glyph.h + 2) + inset;
}

void GlyphQuads::EmitRect(const float texels[4], const float corners[8]) const {
    const float uL = texels[0] * record->texelWidth, vT = texels[1] * record->texelHeight;
    const float uR = texels[2] * record->texelWidth, vB = texels[3] * record->texelHeight;
    const float u[4] = {uL, uR, uR, uL}, v[4] = {vT, vT, vB, vB};
    auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, record->texture, 24, 6));
    if (out == nullptr) return; // the batch cannot grow: the glyph is not drawn
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int corner = kOrder[i];
        out[i] = TexturedVertex{
            u[corner], v[corner], colours[corner], corners[2 * corner], corners[2 * corner + 1], g_DrawDepth};
    }
}

void GlyphQuads::Emit(const FontGlyph& glyph, const float corners[8]) const {
    float texels[4];
    TexelRect(glyph, texels);
    EmitRect(texels, corners);
}

void GlyphQuads::EmitBox(const FontGlyph& glyph, const GlyphCacheSlot* slot, float box[4], float xScale,
                         float yScale) const {
    float texels[4];
    TexelRect(glyph, texels);
    if (cut.on && slot != nullptr) {
        // Pixel centres fall on texel centres when the quad's edge lies on a pixel's edge.
        const bool centredX = cut.unitX && IsWhole(box[0] * cut.scaleX + cut.offsetX);
        const bool centredY = cut.unitY && IsWhole(box[1] * cut.scaleY + cut.offsetY);
        const GlyphReach& reach = slot->reach[(centredX ? 1 : 0) + (centredY ? 2 : 0)];
        if (reach.right <= reach.left) return;
        // Whole texels, so whole pixels.
        const float cuts[4] = {std::max(0.0f, static_cast<float>(reach.left) - texels[0]),
                               std::max(0.0f, static_cast<float>(reach.top) - texels[1]),
                               std::max(0.0f, texels[2] - static_cast<float>(reach.right)),
                               std::max(0.0f, texels[3] - static_cast<float>(reach.bottom))};
        if (texels[0] + cuts[0] >= texels[2] - cuts[2] || texels[1] + cuts[1] >= texels[3] - cuts[3]) return;
        texels[0] += cuts[0];
        texels[1] += cuts[1];
        texels[2] -= cuts[2];
        texels[3] -= cuts[3];
        box[0] += cuts[0] * xScale;
        box[1] += cuts[1] * yScale;
        box[2] -= cuts[2] * xScale;
        box[3] -= cuts[3] * yScale;
    }
    const float corners[8] = {box[0], box[1], box[2], box[1], box[2], box[3], box[0], box[3]};
    EmitRect(texels, corners);
}

void GlyphQuads::EmitPlain(const FontGlyph& glyph, const GlyphCacheSlot* slot, float x, float y, float xScale,
                           float yScale) const {
    const float left = x + (glyph.offset - spread) * xScale - 1 - inset;
    const float top = y - 1 - spread - inset;
    const float right = left + inset + (glyph.w + 2) * xScale + inset;
    const float bottom = top + inset + (glyph.h + 2) * yScale + inset;
    float box[4] = {left, top, right, bottom};
    EmitBox(glyph, slot, box, xScale, yScale);
}

void GlyphQuads::EmitAt(const FontGlyph& glyph, const GlyphCacheSlot* slot, float x, float y, float xScale,
                        float yScale) const {
    const float left = x + (glyph.offset - 1 - spread) * xScale - inset;
    const float top = y - (spread + 1) * yScale - inset;
    const float right = x + (glyph.offset - 1 - spread) * xScale + (glyph.w + 2) * xScale + inset;
    const float bottom = y - (spread + 1) * yScale + (glyph.h + 2) * yScale + inset;
    float box[4] = {left, top, right, bottom};
    EmitBox(glyph, slot, box, xScale, yScale);
}

void CFontKV::DrawSpriteLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                             float charSpacing) {
    const CSprite* frames = Sprite_Get(sprite);
    if (frames == nullptr) return;
    x += frames->xOrigin * xScale;
    y += frames->yOrigin * yScale;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*c));
        if (glyph == nullptr) continue;
        if (glyph->code != ' ')
            frames->Draw(glyph->w, x + glyph->offset * xScale, y, xScale, yScale, 0.0f, colour, alpha);
        x += glyph->advance * xScale + charSpacing;
    }
}

void CFontKV::DrawText(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
    if (text == nullptr) return;
    if (sprite >= 0) {
        DrawSpriteLine(x, y, text, colour, alpha, 0.0f);
        return;
    }
    GlyphQuads quads(*this, colour, alpha);
    if (quads.record == nullptr) return;
    FontSDFScope sdfScope(*this);
    quads.cut = Font_SDFQuadCut(*this, xScale, yScale);
    y -= ascenderOffset * yScale;
    const FontGlyph* previous = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const GlyphCacheSlot* slot = nullptr;
        FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*c), &slot);
        if (glyph == nullptr) {
            previous = nullptr;
            continue;
        }
        if (previous != nullptr && glyph->kerningCount > 0)
            if (const FontKerning* pair = FindKerning(previous->code, glyph)) x += pair->amount * xScale;
        if (glyph->w * glyph->h > 0) quads.EmitPlain(*glyph, slot, x, y, xScale, yScale);
        x += glyph->advance * xScale;
        previous = glyph;
    }
    sdfScope.End();
}

void CFontKV::DrawTextTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) {
    if (text == nullptr) return;
    const bool unrotated = std::fabs(angle) < 0.001f;
    const float r = angle * kDegreesToRadians, s = std::sin(r), c = std::cos(r);
    if (sprite >= 0) {
        const CSprite* frames = Sprite_Get(sprite);
        if (frames == nullptr) return;
        const float ox = frames->xOrigin, oy = frames->yOrigin;
        if (unrotated) {
            x += ox * sx;
            y += oy * sy;
        } else {
            x += ox * c * sx + oy * s * sx;
            y += -ox * s * sx + oy * c * sx;
        }
        for (const uint32_t* code = text; *code != 0; ++code) {
            const FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*code));
            if (glyph == nullptr) continue;
            if (glyph->code != ' ') {
                if (unrotated)
                    frames->Draw(glyph->w, x + glyph->offset * sx, y, sx, sy, angle, colour, alpha);
                else
                    frames->Draw(glyph->w, x + glyph->offset * c * sx, y - glyph->offset * s * sx, sx, sy,
                                 angle, colour, alpha);
            }
            x += glyph->advance * (unrotated ? sx : c * sx);
            if (!unrotated) y -= glyph->advance * s * sx;
        }
        return;
    }
    GlyphQuads quads(*this, colour, alpha);
    if (quads.record == nullptr) return;
    FontSDFScope sdfScope(*this);
    if (unrotated) quads.cut = Font_SDFQuadCut(*this, sx, sy);
    const float k = quads.spread + 1, i = quads.inset;
    if (unrotated) {
        y -= ascenderOffset * sy;
    } else {
        x -= ascenderOffset * s * sy;
        y -= ascenderOffset * c * sy;
    }
    const FontGlyph* previous = nullptr;
    for (const uint32_t* code = text; *code != 0; ++code) {
        const GlyphCacheSlot* slot = nullptr;
        FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*code), &slot);
        if (glyph == nullptr) continue;
        float step = 0;
        if (previous != nullptr && glyph->kerningCount > 0)
            if (const FontKerning* pair = FindKerning(previous->code, glyph)) step = pair->amount * sx;
        x += step * (unrotated ? 1.0f : c);
        if (!unrotated) y -= step * s;
        if (glyph->w * glyph->h > 0) {
            if (unrotated) {
                quads.EmitAt(*glyph, slot, x, y, sx, sy);
            } else {
                const float px = x + glyph->offset * c * sx - k * c * sx - k * s * sy;
                const float py = y - glyph->offset * s * sx + k * s * sx - k * c * sy;
                const float across = (glyph->w + 2) * sx, down = (glyph->h + 2) * sy;
                const float trx = px + across * c, try_ = py - across * s;
                const float corners[8] = {px - i,
                                          py - i,
                                          trx - i,
                                          try_ - i,
                                          trx + down * s + i,
                                          try_ + down * c + i,
                                          px + down * s + i,
                                          py + down * c + i};
                quads.Emit(*glyph, corners);
            }
        }
        x += glyph->advance * sx * (unrotated ? 1.0f : c);
        if (!unrotated) y -= glyph->advance * s * sx;
        previous = glyph;
    }
    sdfScope.End();
}
