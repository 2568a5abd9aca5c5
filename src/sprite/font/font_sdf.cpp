/*
 * Switches text drawing to the distance-field shader and back, and decides when a glyph quad may
 * be cut down without changing the picture. Font_SetupSDFShader finds the shader and must run
 * first; without it, setup does nothing but set the spread. A FontSDFScope then brackets a draw:
 * its constructor sets up, End or the destructor resets, and the statics carry the stage and old
 * filters between the two. Font_SDFQuadCut reads the live device state, so it must be asked
 * between setup and reset, after blending and matrices are set.
 */
#include "sprite/font/font_sdf.h"

#include "base/console/console.h"
#include "gfx/device/device.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/shader_table.h"
#include "sprite/font/font.h"
#include "sprite/font/font_freetype.h"
#include "sprite/font/font_sdf_program.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Sampler state indices; the next two lines index render states, and the last two hold values to
// compare with.
constexpr int kMagFilter = 0, kMinFilter = 1, kAddressU = 2, kAddressV = 3, kMipFilter = 4, kMipMode = 9;
constexpr int kZTest = 1, kSourceBlend = 6, kDestBlend = 7, kBlending = 12, kStencil = 25;
constexpr int kAlphaDestBlend = 35;
constexpr uint32_t kBlendOne = 2, kBlendSourceAlpha = 5, kBlendInvSourceAlpha = 6, kBlendSourceAlphaSat = 11;
constexpr uint32_t kMipAnisotropic = 2, kMipModeOn = 1;

CShader* s_sdfShader = nullptr;
bool s_ownProgram = false; // the shader's program is the engine's own
bool s_active = false;
int s_stage = 0;
// The caller's filters on s_stage, meaningful only while s_active is true.
uint32_t s_savedMag = 0, s_savedMin = 0;

// Exact comparison of both sources and the attribute names in order. A shader that differs still
// draws, but its quads are not cut.
bool IsOwnProgram(const CShader& shader) {
    if (shader.sources[0] == nullptr || shader.sources[1] == nullptr ||
        std::strcmp(shader.sources[0], kFontSDFVertexProgram) != 0 ||
        std::strcmp(shader.sources[1], kFontSDFFragmentProgram) != 0 ||
        shader.attributes.size() != std::size(kFontSDFAttributes))
        return false;
    for (size_t i = 0; i < shader.attributes.size(); ++i)
        if (shader.attributes[i] == nullptr || std::strcmp(shader.attributes[i], kFontSDFAttributes[i]) != 0)
            return false;
    return true;
}

// 64 & 63 is 0, so 64 passes; 96 & 95 is 64, so 96 fails.
bool IsPowerOfTwo(int32_t side) {
    return side > 0 && (side & (side - 1)) == 0;
}

// Pixels per texel within this of a power of two count as that many: the matrices are seldom exact.
constexpr float kPixelTolerance = 1e-4f;

bool IsWholePixels(float pixels) {
    // Written as a negated >= so that NaN is refused too.
    if (!(pixels >= 1 - kPixelTolerance) || pixels > 4096) return false;
    int exponent = 0;
    const float mantissa = std::frexp(pixels, &exponent);
    // frexp gives a mantissa in [0.5, 1): 2 gives 0.5, 1.9999 gives 0.99995, and both pass; 3
    // gives 0.75 and fails.
    return std::fabs(mantissa - 0.5f) <= kPixelTolerance || std::fabs(mantissa - 1.0f) <= kPixelTolerance;
}

} // namespace

void Font_SetupSDFShader() {
    s_sdfShader = Shader_Get(Shader_FindByName("__qx_sdf_shader"));
    s_ownProgram = s_sdfShader != nullptr && IsOwnProgram(*s_sdfShader);
    s_active = false;
}

void Font_SetupSDF(const CFontKV& font) {
    // The spread is shared by the run-time fonts, so it is set even when the shader switch below
    // is skipped. A refusal is only logged.
    if (font.IsFreeType() && font.spread != FontFreeType_Spread() && !FontFreeType_SetSpread(font.spread))
        DebugConsole().Output("Could not set spread value of %d for SDF rendering of font %s\n", font.spread,
                              font.name != nullptr ? font.name : "unknown");
    // A shader already current is left in place. Returning while active also keeps the saved
    // filters from being overwritten with the ones set here.
    if (Shader_Current() != nullptr || s_sdfShader == nullptr || s_active) return;
    Shader_SetPending(s_sdfShader);
    Shader_Commit();
    s_stage = Shader_BaseTextureStage();
    s_savedMag = RenderStateManager::GetSamplerState(s_stage, kMagFilter);
    s_savedMin = RenderStateManager::GetSamplerState(s_stage, kMinFilter);
    RenderStateManager::SetSamplerState(s_stage, kMagFilter, 1);
    RenderStateManager::SetSamplerState(s_stage, kMinFilter, 1);
    s_active = true;
}

void Font_ResetSDFShaderState() {
    if (!s_active) return;
    Shader_SetPending(nullptr);
    Shader_Commit();
    RenderStateManager::SetSamplerState(s_stage, kMagFilter, s_savedMag);
    RenderStateManager::SetSamplerState(s_stage, kMinFilter, s_savedMin);
    // Cleared last, so a raise above leaves the reset to be made again.
    s_active = false;
}

FontSDFScope::FontSDFScope(const CFontKV& font) : m_on(font.IsSDF()) {
    if (m_on) Font_SetupSDF(font);
}

void FontSDFScope::End() {
    if (!m_on) return;
    // A raise leaves the scope on: its destructor resets.
    Font_ResetSDFShaderState();
    m_on = false;
}

FontSDFScope::~FontSDFScope() {
    if (!m_on) return;
    // A refused submission drops the batch, so the reset made again has nothing to submit.
    try {
        Font_ResetSDFShaderState();
    } catch (...) {
        // A second raise is swallowed, because an exception leaving a destructor ends the program.
        try {
            Font_ResetSDFShaderState();
        } catch (...) {
        }
    }
}

SDFQuadCut Font_SDFQuadCut(const CFontKV& font, float xScale, float yScale) {
    using States = RenderStateManager;
    SDFQuadCut cut;
    if (!s_active || !s_ownProgram || Shader_Current() != s_sdfShader) return cut;
    if (!font.IsFreeType() || !font.cache.sdf || !IsPowerOfTwo(font.cache.textureWidth) ||
        !IsPowerOfTwo(font.cache.textureHeight))
        return cut;
    if (States::GetSamplerState(s_stage, kAddressU) == 0 ||
        States::GetSamplerState(s_stage, kAddressV) == 0 ||
        States::GetSamplerState(s_stage, kMipMode) == kMipModeOn ||
        States::GetSamplerState(s_stage, kMipFilter) == kMipAnisotropic)
        return cut;
    // A pixel of source alpha 0 must leave the target alone: the source factor becomes 0 and both
    // destination factors become 1.
    const uint32_t source = States::GetRenderState(kSourceBlend), dest = States::GetRenderState(kDestBlend);
    const uint32_t alphaDest = States::GetRenderState(kAlphaDestBlend);
    const bool keepsTarget = States::GetRenderState(kBlending) != 0 &&
                             (source == kBlendSourceAlpha || source == kBlendSourceAlphaSat) &&
                             (dest == kBlendOne || dest == kBlendInvSourceAlpha) &&
                             (alphaDest == kBlendOne || alphaDest == kBlendInvSourceAlpha);
    const GraphicsDeviceState& device = GR_D3D_GetDeviceState();
    if (!keepsTarget || States::GetRenderState(kZTest) != 0 || States::GetRenderState(kStencil) != 0 ||
        device.multisampleCount > 1)
        return cut;
    // Positions are rows times the matrix; clip space reaches pixels through the viewport, row 0 at the top.
    const float* m = GR_Matrix_Block()[4].m;
    // No rotation, shear or perspective: x and y stay independent and w is 1.
    if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return cut;
    const float halfWidth = 0.5f * static_cast<float>(device.viewport[2]);
    const float halfHeight = 0.5f * static_cast<float>(device.viewport[3]);
    // With a viewport 1280 wide and m[0] = 2/1280, scaleX is 640 * 2/1280 = 1 pixel per unit. Y is
    // negated because clip space points up and rows count down.
    cut.scaleX = halfWidth * m[0];
    cut.offsetX = static_cast<float>(device.viewport[0]) + halfWidth * (1 + g_DrawDepth * m[8] + m[12]);
    cut.scaleY = -halfHeight * m[5];
    cut.offsetY = static_cast<float>(device.viewport[1]) + halfHeight * (1 - g_DrawDepth * m[9] - m[13]);
    // Absolute values, so mirrored text is judged by its size alone.
    const float pixelsX = std::fabs(cut.scaleX * xScale), pixelsY = std::fabs(cut.scaleY * yScale);
    if (!IsWholePixels(pixelsX) || !IsWholePixels(pixelsY)) return cut;
    cut.unitX = std::fabs(pixelsX - 1) <= kPixelTolerance;
    cut.unitY = std::fabs(pixelsY - 1) <= kPixelTolerance;
    cut.on = true;
    return cut;
}
