// The frame's render-state service on a real device: it writes every state again and resets none.
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "runner/run/frame_services.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLighting = 21;
constexpr int kFogEnable = 13;

class FrameRenderStatesTest : public GfxDeviceTest {};

TEST_F(FrameRenderStatesTest, StatesSetOutsideADrawSurviveTheNextStep) {
    Run_ResetServices();
    for (bool interpolate : {false, true}) {
        GR_D3D_SetTexInterpolation(interpolate);
        GR_SetLighting(true);
        RenderStateManager::SetRenderState(kFogEnable, 1);
        Run_Services().resetRenderStates();
        EXPECT_EQ(GR_D3D_GetTexInterpolation(), interpolate);
        EXPECT_EQ(RenderStateManager::GetRenderState(kLighting), 1u);
        EXPECT_EQ(RenderStateManager::GetRenderState(kFogEnable), 1u);
        // Written to the device: nothing is left dirty.
        EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
    }
    GR_SetLighting(false);
    RenderStateManager::SetRenderState(kFogEnable, 0);
    GR_D3D_SetTexInterpolation(false);
    RenderStateManager::Flush();
}

} // namespace
