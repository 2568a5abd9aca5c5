// Drawing fonts whose glyphs are signed distance fields: the game's SDF shader ("__qx_sdf_shader", found
// once after the game data is loaded) is committed around each such draw with linear filters on its base
// texture stage, unless a user shader is current, which then draws the glyphs unchanged. Main thread only.
#pragma once

class CFontKV;

// Looks the shader up in the shader table (none when the game has no such shader).
void Font_SetupSDFShader();
// Before a draw of an SDF font: a run-time font's spread given to FreeType ("Could not set spread value
// of %d for SDF rendering of font %s\n" when refused); then the shader committed, the filters saved and
// set linear, unless a user shader is current, there is no SDF shader or SDF drawing is already on.
void Font_SetupSDF(const CFontKV& font);
// After it: the shader released and the filters restored, when the set-up committed it.
void Font_ResetSDFShaderState();

// Where the unrotated glyph quads of an SDF draw may be cut to their glyph's reach (GlyphReach), leaving out
// only pixels that the whole quad leaves as they are: positions map to the target's pixels as
// (x scaleX + offsetX, y scaleY + offsetY).
struct SDFQuadCut {
    bool on = false;
    float scaleX = 0, offsetX = 0, scaleY = 0, offsetY = 0;
    bool unitX = false, unitY = false; // one pixel per texel across, down
};
// Cutting is on when the engine's own SDF shader (the record's program text is font_sdf_program.h's) draws,
// committed by Font_SetupSDF, with clamped addressing and no mipmaps; the font's distance fields lie in its
// glyph cache, on a texture whose sides are powers of two; the matrices map positions to pixels without
// rotation or perspective, and at these glyph scales a texel covers a power of two of pixels, 1 or more,
// across and down (so cuts of whole texels are whole pixels); blending is on with a source factor of
// source alpha and destination factors of one or inverse source alpha, so a pixel of alpha 0 leaves the
// target as it is; and no depth test, stencil test or multisampled target records such a pixel otherwise.
SDFQuadCut Font_SDFQuadCut(const CFontKV& font, float xScale, float yScale);

// The set-up and the reset around one draw, for a font whose SDF flag is on. The draw ends with End: the
// reset submits the text's quads first, and a refused submission (which drops them) raises from there.
// A scope left without End (a raise on the way) resets in its destructor, raising nothing.
class FontSDFScope {
  public:
    explicit FontSDFScope(const CFontKV& font);
    void End();
    ~FontSDFScope();
    FontSDFScope(const FontSDFScope&) = delete;
    FontSDFScope& operator=(const FontSDFScope&) = delete;

  private:
    bool m_on;
};
