// The visible virtual keys drawn over the frame on the software renderer: white rectangles at the GUI
// size's scale, hidden keys left out, and the drawing state given back as it was.
#include "gfx/display/device_frame.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix_state.h"
#include "gfx/surface/app_surface.h"
#include "input/input_hooks.h"
#include "input/virtual_keys.h"
#include "runner/window/virtual_key_draw.h"

#include <cstring>

namespace {

class VirtualKeyDrawTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        GR_D3D_GetBackBufferSize(&m_backWidth, &m_backHeight);
        GR_D3D_SetBackBufferSize(kWidth, kHeight);
        IO_VirtualKeys_Init();
        IO_SetBackBufferSize([](int32_t* width, int32_t* height) { GR_D3D_GetBackBufferSize(width, height); });
        IO_SetVirtualKeyDrawLink(Runner_VirtualKeyDrawLink());
    }
    void TearDown() override {
        IO_SetVirtualKeyDrawLink({});
        IO_SetBackBufferSize(nullptr);
        IO_VirtualKeys_Init();
        GR_Gui() = GuiState{};
        GR_D3D_SetBackBufferSize(m_backWidth, m_backHeight);
        GfxDeviceTest::TearDown();
    }

    static void AddKey(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags) {
        IOVirtualKey* key = IO_VirtualKey_FindFree();
        ASSERT_NE(key, nullptr);
        key->flags = flags;
        key->x1 = x, key->y1 = y, key->x2 = x + width, key->y2 = y + height;
        key->width = width, key->height = height;
        key->key = 'A';
    }

    int m_backWidth = 0, m_backHeight = 0;
};

TEST_F(VirtualKeyDrawTest, VisibleKeysAreWhiteRectanglesScaledFromTheGuiToTheBackBuffer) {
    ColourRect(0, 0, kWidth, kHeight, 0xFF000000u);
    GR_Gui().width = kWidth / 2;
    GR_Gui().height = kHeight / 2;
    AddKey(2, 3, 4, 5, IO_VK_ACTIVE | IO_VK_VISIBLE);
    AddKey(20, 10, 4, 4, IO_VK_ACTIVE); // not shown: not drawn

    // A drawing state of the game's: a different projection and z test on.
    Matrix4 projection;
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    projection.m[0] *= 2;
    GR_Matrix_Set(MATRIX_PROJECTION, projection);
    RenderStateManager::SetRenderState(1, 1);

    IO_DrawVirtualKeys();

    Matrix4 after;
    GR_Matrix_Get(MATRIX_PROJECTION, &after);
    EXPECT_EQ(std::memcmp(after.m, projection.m, sizeof after.m), 0);
    EXPECT_EQ(RenderStateManager::GetRenderState(1), 1u);
    EXPECT_EQ(RenderStateManager::StackDepth(), 0);
    RenderStateManager::SetRenderState(1, 0);
    ExpectRect(ReadFrame(), 4, 6, 12, 16, {255, 255, 255, 255}, {0, 0, 0, 255});
}

TEST_F(VirtualKeyDrawTest, WithoutAGuiSizeTheKeysAreInBackBufferPixels) {
    ColourRect(0, 0, kWidth, kHeight, 0xFF000000u);
    AddKey(10, 20, 30, 8, IO_VK_VISIBLE); // shown, not active: still drawn
    IO_DrawVirtualKeys();
    ExpectRect(ReadFrame(), 10, 20, 40, 28, {255, 255, 255, 255}, {0, 0, 0, 255});
}

} // namespace
