// A device fixture holding a run-time sprite of three 4 x 4 frames, red, green and blue (origin 0, 0),
// and the frame whose colour a pixel of the window shows.
#pragma once

#include "gfx/draw/draw_state.h"
#include "gfx/gfx_device.h"
#include "sprite/sprite_world.h"

class ColouredFramesTest : public GfxDeviceTest {
  protected:
    static constexpr uint32_t kFrames[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}; // 0xAABBGGRR

    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        GR_Draw_SetAlpha(1.0f);
        sprite_ = SpriteWorldTest::RuntimeSprite(4, 4, {kFrames[0], kFrames[1], kFrames[2]});
    }
    void TearDown() override {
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
};
