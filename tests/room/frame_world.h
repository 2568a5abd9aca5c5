// A room world with the drawing device up: games loaded from writer-made files (room_world.h) drawn
// into a 64 x 48 frame target, read back as pictures. The frame link answers a red window colour and
// keeps the game area's size.
#pragma once

#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/gfx_device.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/device/texture_stages.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/camera/camera_view_area.h"
#include "room/frame/frame_link.h"
#include "room/run_globals.h"
#include "room_world.h"
#include "support/fake_frame_window.h"

// The graphics tests' device fixture as a helper of another fixture.
struct FrameDevice : GfxDeviceTest {
    void TestBody() override {}
    using GfxDeviceTest::kHeight;
    using GfxDeviceTest::kWidth;
    using GfxDeviceTest::ReadTexture;
    using GfxDeviceTest::SetUp;
    using GfxDeviceTest::TearDown;
};

class FrameWorld : public RoomWorld {
  protected:
    static constexpr uint32_t kWindowColour = 0xFF0000FF; // red

    void SetUp() override {
        RoomWorld::SetUp();
        device_.SetUp();
        GR_D3D_SetFrameTargetSize(FrameDevice::kWidth, FrameDevice::kHeight);
        GR_D3D_SetBackBufferSize(FrameDevice::kWidth, FrameDevice::kHeight);
        Camera_InstallGraphicsLink();
        fake_frame_window::Install(kWindowColour);
        Start_Frame();
    }
    void TearDown() override {
        End_Frame(false);
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_PopTarget();
        GR_Surface_FreeAll();
        GR_Surface_ResetStack();
        GR_Camera_ClearCache();
        GR_AppSurface() = AppSurfaceState{};
        GR_Gui() = GuiState{};
        g_FrameDraw = FrameDrawState{};
        g_RunGlobals.viewCurrent = 0;
        fake_frame_window::Remove();
        device_.TearDown();
        RoomWorld::TearDown();
    }

    // The frame target as drawn so far.
    static Picture Frame() {
        GR_Batch_Flush();
        return FrameDevice::ReadTexture(GR_D3D_ScreenTexture());
    }

    FrameDevice device_;
};
