// The sprite drawing entry points of compiled code on the offscreen device: a negative subimage draws
// the instance's image index cut to a whole number, and a missing sprite raises its error.
#include "instance/instances/sprite_draw_entry.h"

#include "gfx/device/device.h"
#include "instance/instances/instance.h"
#include "sprite/coloured_frames.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

namespace {

class SpriteDrawEntryTest : public ColouredFramesTest {
  protected:
    void SetUp() override {
        ColouredFramesTest::SetUp();
        instance_ = new CInstance(0, 0, 100001, -1, false);
    }
    void TearDown() override {
        delete instance_;
        ColouredFramesTest::TearDown();
    }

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
