// The sprite drawing entry points of compiled code on the offscreen device: a negative subimage draws
// the instance's image index cut to a whole number, and a missing sprite raises its error.
#include "instance/sprite_draw_entry.h"

#include "gfx/device.h"
#include "gfx/draw/draw_state.h"
#include "gfx/gfx_device.h"
#include "instance/instance.h"
#include "sprite/sprite_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kFrames[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}; // red, green, blue

class SpriteDrawEntryTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        GR_Draw_SetAlpha(1.0f);
        sprite_ = SpriteWorldTest::RuntimeSprite(4, 4, {kFrames[0], kFrames[1], kFrames[2]});
        instance_ = new CInstance(0, 0, 100001, -1, false);
    }
    void TearDown() override {
        delete instance_;
        GR_Batch_Flush();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // The frame whose colour is under (x, y), or -1.
    int FrameAt(int x, int y) {
        const Rgba got = ReadFrame().At(x, y);
        for (int i = 0; i < 3; ++i)
            if (got == Rgba{int(kFrames[i] & 0xFF), int((kFrames[i] >> 8) & 0xFF),
                            int((kFrames[i] >> 16) & 0xFF), 255})
                return i;
        return -1;
    }

    int32_t sprite_ = -1;
    CInstance* instance_ = nullptr;
};

TEST_F(SpriteDrawEntryTest, ANegativeSubimageDrawsTheInstancesWholeImageIndex) {
    instance_->image_index = 2.7f;
    struct Case {
        float subimage;
        int frame;
    };
    for (const Case& c : {Case{-0.5f, 2}, Case{-1, 2}, Case{1, 1}, Case{0.9f, 0}}) {
        SCOPED_TRACE(c.subimage);
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        Graphics_DrawSprite(instance_, sprite_, c.subimage, 10, 10);
        EXPECT_EQ(FrameAt(11, 11), c.frame);
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        Graphics_DrawSpriteExt(instance_, sprite_, c.subimage, 10, 10, 2, 2, 0, 0x12FFFFFF, 1);
        EXPECT_EQ(FrameAt(17, 17), c.frame);
    }
}

TEST_F(SpriteDrawEntryTest, AMissingSpriteCannotBeRendered) {
    EXPECT_EQ(testvalues::ErrorOf([this] { Graphics_DrawSprite(instance_, 99, 0, 0, 0); }),
              "Unable to render sprite 99\n");
    EXPECT_EQ(testvalues::ErrorOf([this] { Graphics_DrawSpriteExt(instance_, -1, 0, 0, 0, 1, 1, 0, 0, 1); }),
              "Unable to render sprite -1\n");
}

} // namespace
