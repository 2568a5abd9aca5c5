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

// The set-up and the reset around one draw, for a font whose SDF flag is on.
class FontSDFScope {
  public:
    explicit FontSDFScope(const CFontKV& font);
    ~FontSDFScope();
    FontSDFScope(const FontSDFScope&) = delete;
    FontSDFScope& operator=(const FontSDFScope&) = delete;

  private:
    bool m_on;
};
