// The debug overlay's panels of other subsystems, drawn through the runner's overlay link into an
// offscreen target of the back buffer's size and read back: each panel flag draws its panel's first
// line at (10, 100) in white over its black shadow, and nothing is drawn there without a flag.
#include "audio/ogg/ogg_audio.h"
#include "debug/debug_install.h"
#include "debug/debug_overlay.h"
#include "debug/timing_markers.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/display/device_frame.h"
#include "gfx/gfx_device.h"
#include "gfx/device/texture_stages.h"
#include "gfx/timing_marker_hook.h"
#include "runner/links/debug_overlay_link.h"
#include "sprite/font/text.h"

namespace {

constexpr int kTargetWidth = 256, kTargetHeight = 160;

class OverlayPanelTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        GR_D3D_GetBackBufferSize(&m_backWidth, &m_backHeight);
        GR_D3D_SetBackBufferSize(kTargetWidth, kTargetHeight);
        m_target = Keep(GR_D3D_CreateTexture(kTargetWidth, kTargetHeight, 0, kCreateRenderTarget | kCreateDepth, 6));
        ASSERT_TRUE(GR_D3D_PushRenderTarget());
        GR_D3D_SetRenderTarget(0, m_target);
        GR_D3D_SetViewportScissor(0, 0, kTargetWidth, kTargetHeight);
        Debug_Install();
        m_debugGroup = g_OggAudio.debugGroup;
    }
    void TearDown() override {
        g_OggAudio.debugGroup = m_debugGroup;
        g_DebugOverlayFlags = 0;
        GR_Timing_SetHooks({});
        GR_Batch_Flush();
        GR_D3D_PopRenderTarget();
        GR_D3D_SetBackBufferSize(m_backWidth, m_backHeight);
        GR_Text_Free(); // the panels' font texture belongs to this device
        GfxDeviceTest::TearDown();
    }
    // One overlay frame over black with the flags; the white and the black pixels of the band where a
    // panel's first line goes.
    std::pair<int, int> PanelLine(uint32_t flags) {
        GR_D3D_Clear(0xFF000000u, 1.0f, 7);
        g_DebugOverlayFlags = flags;
        Runner_StartOverlayFrame();
        Runner_DrawDebugOverlay();
        const Picture picture = ReadTexture(m_target);
        int white = 0, black = 0;
        for (int y = 98; y < 116; ++y) {
            for (int x = 8; x < 140; ++x) {
                const Rgba p = picture.At(x, y);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
                if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++black;
            }
        }
        return {white, black};
    }

    DeviceTexture* m_target = nullptr;
    int m_backWidth = 0, m_backHeight = 0;
    int32_t m_debugGroup = 0;
};

TEST_F(OverlayPanelTest, EachPanelFlagDrawsItsPanel) {
    g_OggAudio.debugGroup = 7; // a group that does not exist: the panel shows the group count alone
    const struct {
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {0, false},
        {DEBUG_OVERLAY_TEXTURE_GROUPS, true}, // "Texture Group Info"
        {DEBUG_OVERLAY_SYNC_GROUPS, true},    // "Audio Sync Count 0"
    };
    for (const auto& c : cases) {
        const auto [white, black] = PanelLine(c.flags);
        if (c.drawn) {
            EXPECT_GT(white, 100) << c.flags;
        } else {
            EXPECT_EQ(white, 0) << c.flags;
        }
        EXPECT_GT(black, 1000) << c.flags;
    }
}

} // namespace
