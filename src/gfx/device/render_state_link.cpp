/*
 * Passes the device layer's render-state questions to installed functions, testing each pointer
 * for null so that calls made before installation stay harmless.
 */
#include "gfx/device/render_state_link.h"

namespace {

RenderStateLink g_link;

} // namespace

void GR_SetRenderStateLink(const RenderStateLink& link) {
    g_link = link;
}

bool RenderState_AnyDirty() {
    return g_link.anyDirty != nullptr && g_link.anyDirty();
}

void RenderState_Flush() {
    if (g_link.flush != nullptr) g_link.flush();
}

int RenderState_StageMipMode(int stage) {
    return g_link.samplerState != nullptr ? static_cast<int>(g_link.samplerState(stage, 9)) : -1;
}
