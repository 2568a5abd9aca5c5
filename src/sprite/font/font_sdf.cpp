#include "sprite/font/font_sdf.h"

#include "base/console/console.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/shader/shader_table.h"
#include "sprite/font/font.h"
#include "sprite/font/font_freetype.h"

namespace {

constexpr int kMagFilter = 0, kMinFilter = 1;

CShader* s_sdfShader = nullptr;
bool s_active = false;
int s_stage = 0;
uint32_t s_savedMag = 0, s_savedMin = 0;

} // namespace

void Font_SetupSDFShader() {
    s_sdfShader = Shader_Get(Shader_FindByName("__qx_sdf_shader"));
    s_active = false;
}

void Font_SetupSDF(const CFontKV& font) {
    if (font.IsFreeType() && font.spread != FontFreeType_Spread() && !FontFreeType_SetSpread(font.spread))
        DebugConsole().Output("Could not set spread value of %d for SDF rendering of font %s\n", font.spread,
                              font.name != nullptr ? font.name : "unknown");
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
    s_active = false;
}

FontSDFScope::FontSDFScope(const CFontKV& font) : m_on(font.IsSDF()) {
    if (m_on) Font_SetupSDF(font);
}

FontSDFScope::~FontSDFScope() {
    if (m_on) Font_ResetSDFShaderState();
}
