// A render target drawn texel for pixel in a plain state is copied, with the pixels the quad gives; any
// other draw is left to the quad.
#include "gfx/draw/texture_copy.h"

#include "gfx/device/device.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix_state.h"
#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"

#include <cstdint>
#include <functional>
#include <string>

namespace {

class TextureCopyTest : public GfxDeviceTest {
  protected:
    static constexpr int kW = 20, kH = 12;

    void SetUp() override {
        GfxDeviceTest::SetUp();
        source_ = Keep(GR_D3D_CreateTexture(kW, kH, 0, kCreateRenderTarget, 6));
        // Rows and columns of their own colours, some of them see-through, drawn unblended.
        ASSERT_TRUE(GR_D3D_PushRenderTarget());
        GR_D3D_SetRenderTarget(0, source_);
        GR_D3D_SetViewportScissor(0, 0, kW, kH);
        SetState(12, 0);
        GR_D3D_Clear(0x80402010, 1.0f, 1);
        const float sx = float(kWidth) / kW, sy = float(kHeight) / kH; // the pixel view over the target
        for (int i = 0; i < 6; ++i)
            ColourRect(i * 3 * sx, 0, (i * 3 + 2) * sx, (i + 1) * 2 * sy,
                       0x30000000u * (i % 4) + 0x1f3377u * i);
        GR_Batch_Flush();
        GR_D3D_PopRenderTarget();
        GR_D3D_SetViewportScissor(0, 0, kWidth, kHeight);
    }

    static void SetState(int state, uint32_t value) {
        RenderStateManager::SetRenderState(state, value);
        RenderStateManager::ApplyAll();
    }

    Picture Drawn(const std::function<void()>& draw) {
        GR_D3D_Clear(0xff000000, 1.0f, 1);
        draw();
        return ReadFrame();
    }

    DeviceTexture* source_ = nullptr;
};

TEST_F(TextureCopyTest, ACopyGivesThePixelsOfTheQuad) {
    SetState(12, 0);
    const Picture copied =
        Drawn([&] { EXPECT_TRUE(GR_Texture_CopyAsQuad(source_, kW, kH, 7, 5, 27, 17, 0)); });
    const Picture drawn = Drawn([&] { TexturedRect(source_, 7, 5, 27, 17); });
    EXPECT_EQ(copied.rgba, drawn.rgba);
    // The target's top-left texel, a rectangle's, and one of the clear colour beside it; the window keeps
    // no alpha.
    EXPECT_EQ(copied.At(7, 5), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(copied.At(9, 5), (Rgba{0x10, 0x20, 0x40, 255}));
    EXPECT_EQ(copied.At(10, 5), (Rgba{0x77, 0x33, 0x1f, 255}));
    EXPECT_EQ(copied.At(6, 5), (Rgba{0, 0, 0, 255}));
}

// Each case changes one thing from the plain copy; the call then copies nothing.
TEST_F(TextureCopyTest, AnythingButAPlainCopyIsLeftToTheQuad) {
    struct Case {
        std::string name;
        std::function<void()> set, reset;
        float left = 7, top = 5, right = 27, bottom = 17, z = 0;
    };
    const Matrix4 identity = Matrix_Identity();
    Matrix4 turned;
    Matrix_BuildRotationZ(&turned, 0.5f);
    const auto none = [] {};
    const std::vector<Case> cases = {
        {"blending", [] { SetState(12, 1); }, none},
        {"alpha test", [] { SetState(5, 1); }, [] { SetState(5, 0); }},
        {"depth test", [] { SetState(1, 1); }, [] { SetState(1, 0); }},
        {"write mask", [] { SetState(24, 7); }, [] { SetState(24, 15); }},
        {"turned", [&] { GR_Matrix_Set(MATRIX_WORLD, turned); },
         [&] { GR_Matrix_Set(MATRIX_WORLD, identity); }},
        {"stretched", none, none, 7, 5, 47, 17},
        {"between pixels", none, none, 7.5f, 5, 27.5f, 17},
        {"past the viewport", none, none, 50, 5, 70, 17},
        {"past the depth range", none, none, 7, 5, 27, 17, -40000.0f},
        {"a viewport at the integers' end", [] { GR_D3D_SetViewportScissor(INT32_MAX - 100, 0, 100, kHeight); },
         [] { GR_D3D_SetViewportScissor(0, 0, kWidth, kHeight); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetState(12, 0);
        c.set();
        const Picture picture = Drawn([&] {
            EXPECT_FALSE(GR_Texture_CopyAsQuad(source_, kW, kH, c.left, c.top, c.right, c.bottom, c.z));
        });
        c.reset();
        ExpectRect(picture, 0, 0, 0, 0, {}, {0, 0, 0, 255});
    }
    SetState(12, 0);
    const std::vector<uint8_t> pixels(kW * kH * 4, 255);
    EXPECT_FALSE(GR_Texture_CopyAsQuad(MakeTexture(kW, kH, pixels), kW, kH, 7, 5, 27, 17, 0));
}

} // namespace
