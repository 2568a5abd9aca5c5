/*
 * Forwards the drawing code's calls to the installed functions and, where one is not installed,
 * answers as if no user shader were current.
 */
#include "gfx/shader_link.h"

namespace {

UserShaderLink g_link;

} // namespace

void GR_SetUserShaderLink(const UserShaderLink& link) {
    // Copied by value, since Shader_InstallLink passes a local struct.
    g_link = link;
}

UserShaderState UserShader_Current() {
    return g_link.current != nullptr ? g_link.current() : UserShaderState::None;
}

int UserShader_BaseTextureStage() {
    return g_link.baseTextureStage != nullptr ? g_link.baseTextureStage() : 0;
}

const GpuVertexLayout* UserShader_PrepareDraw(uint32_t formatOrStride) {
    return g_link.prepareDraw != nullptr ? g_link.prepareDraw(formatOrStride) : nullptr;
}

void UserShader_SetMatrices(const Matrix4* block, int count) {
    // Without a current user shader there is no matrix uniform to write.
    if (g_link.setMatrices != nullptr && UserShader_Current() != UserShaderState::None)
        g_link.setMatrices(block, count);
}

void* UserShader_Get() {
    return g_link.get != nullptr ? g_link.get() : nullptr;
}

void UserShader_Select(void* shader) {
    if (g_link.select != nullptr) g_link.select(shader);
}
