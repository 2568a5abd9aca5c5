// Surfaces on the device: the table, the surface stack, drawing into and with surfaces, read-back and
// writing, the application surface and the GUI placement.
#include "gfx/gfx_device.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/device/readback.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_draw.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/device/texture_stages.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <cstring>
#include <new>

namespace {

using testvalues::ErrorOf;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

class SurfaceTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        savedTarget_[0] = GR_D3D_GetFrameTargetWidth(), savedTarget_[1] = GR_D3D_GetFrameTargetHeight();
        GR_D3D_GetBackBufferSize(&savedBack_[0], &savedBack_[1]);
    }
    void TearDown() override {
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_PopTarget();
        GR_Surface_FreeAll();
        GR_Surface_ResetStack();
        GR_AppSurface() = AppSurfaceState{};
        GR_Gui() = GuiState{};
        GR_D3D_SetFrameTargetSize(savedTarget_[0], savedTarget_[1]);
        GR_D3D_SetBackBufferSize(savedBack_[0], savedBack_[1]);
        GfxDeviceTest::TearDown();
    }

    // The window (back buffer) of the size given, for the placement.
    static void Window(int width, int height) {
        GR_D3D_SetFrameTargetSize(width, height);
        GR_D3D_SetBackBufferSize(width, height);
    }

    int savedTarget_[2] = {}, savedBack_[2] = {};

    static std::vector<uint8_t> Read(DeviceTexture* texture, int x, int y, int w, int h) {
        uint8_t* block = GR_Texture_ReadPixelsExt(texture, x, y, w, h);
        if (block == nullptr) return {};
        std::vector<uint8_t> bytes(block, block + static_cast<size_t>(w) * h * 4);
        MemoryManager_Free(block);
        return bytes;
    }
};

TEST_F(SurfaceTest, DrawIntoASurfaceThenDrawTheSurface) {
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_GE(id, 0);
    GR_SetViewArea(0, 0, kWidth, kHeight, 0);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    EXPECT_EQ(GR_D3D_GetDeviceState().viewport[2], 4);
    EXPECT_EQ(GR_View_GetViewArea().width, 4);
    GR_D3D_Clear(0xff00ff00, 1.0f, 3);
    ColourRect(0, 0, 2, 2, 0xff0000ff);
    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_EQ(GR_D3D_GetDeviceState().viewport[2], kWidth) << "the viewport comes back";
    EXPECT_EQ(GR_View_GetViewArea().width, kWidth);
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    GR_Surface_Draw(id, 10, 10);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(10, 10), kRed);
    EXPECT_EQ(picture.At(11, 11), kRed);
    EXPECT_EQ(picture.At(12, 12), kGreen);
    EXPECT_EQ(picture.At(13, 10), kGreen);
    EXPECT_EQ(picture.At(14, 14), kBlack);
}

// Without a camera a reset builds the view and projection from the saved view area again; matrices set by
// hand before the target was set are not put back.
TEST_F(SurfaceTest, AResetBuildsTheMatricesOfTheSavedViewArea) {
    const int id = GR_Surface_Create(4, 4, -1, 6);
    GR_SetViewArea(2, 3, kWidth, kHeight, 0);
    Matrix4 view, projection;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    GR_Matrix_Set(MATRIX_VIEW, Matrix_Identity());
    GR_Matrix_Set(MATRIX_PROJECTION, Matrix_Identity());
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PopTarget());
    Matrix4 viewAfter, projectionAfter;
    GR_Matrix_Get(MATRIX_VIEW, &viewAfter);
    GR_Matrix_Get(MATRIX_PROJECTION, &projectionAfter);
    EXPECT_EQ(std::memcmp(&viewAfter, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projectionAfter, &projection, sizeof projection), 0);
}

TEST_F(SurfaceTest, TheSameTargetTwicePushesTwoEntriesAndOneDeviceLevel) {
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    EXPECT_EQ(GR_Surface_StackDepth(), 2);
    EXPECT_EQ(GR_D3D_RenderTargetTop(), 1);
    EXPECT_TRUE(GR_Surface_IsOnStack(id));
    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), id) << "the first reset leaves the surface the target";
    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(GR_D3D_RenderTargetTop(), 0);
    EXPECT_EQ(ErrorOf([] { GR_Surface_PopTarget(); }),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
}

TEST_F(SurfaceTest, TheEighteenthSetIsRefused) {
    const int id = GR_Surface_Create(2, 2, -1, 6);
    const int other = GR_Surface_Create(2, 2, -1, 6);
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    const std::string full =
        "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
    EXPECT_EQ(ErrorOf([&] { (void)GR_Surface_PushTarget(0, id); }), full);
    EXPECT_EQ(ErrorOf([&] { (void)GR_Surface_PushTarget(1, other); }), full) << "on any slot";
    EXPECT_EQ(ErrorOf([] { (void)GR_Surface_PushTarget(0, 999); }),
              "Trying to set a surface target that does not exist.");
}

// A set on slot 1 binds an extra colour target without an entry: a reset then finds nothing to undo.
TEST_F(SurfaceTest, ExtraTargetsBindWithoutAnEntry) {
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(1, id));
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_Surface_GetTargetExt(1), id);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(GR_D3D_RenderTargetTop(), 0);
    EXPECT_EQ(GR_D3D_RenderTargetColour(1), GR_Texture_GetD3D(GR_Surface_GetTexture(id)));
    EXPECT_TRUE(GR_Surface_IsOnStack(id));
    EXPECT_EQ(ErrorOf([] { GR_Surface_PopTarget(); }),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    EXPECT_FALSE(GR_Surface_PushTarget(4, id));
    GR_D3D_SetRenderTarget(1, nullptr);
    GR_Surface_ResetStack();
}

// Sets that change the target each take a level of the device's stack, which has eight: the eighth
// change is refused there, and its entry stays.
TEST_F(SurfaceTest, TheDeviceStackRefusesAnEighthChange) {
    int ids[8];
    for (int& id : ids)
        id = GR_Surface_Create(2, 2, -1, 6);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(GR_Surface_PushTarget(0, ids[i]));
    EXPECT_EQ(
        ErrorOf([&] { (void)GR_Surface_PushTarget(0, ids[7]); }),
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(GR_Surface_StackDepth(), 8);
    EXPECT_EQ(GR_Surface_GetTarget(), ids[6]);
}

TEST_F(SurfaceTest, ResizingKeepsTheIdAndTakesTheDefaultFormatAndIdsCountOn) {
    const int id = GR_Surface_Create(4, 4, -1, 10);
    ASSERT_GE(id, 0);
    EXPECT_EQ(GR_Surface_GetFormat(id), 10);
    EXPECT_STREQ(GR_Surface_FormatName(10), "surface_r32float");
    ASSERT_TRUE(GR_Surface_Resize(id, 8, 6));
    EXPECT_EQ(GR_Surface_GetFormat(id), 6);
    EXPECT_EQ(GR_Surface_GetWidth(id), 8);
    EXPECT_EQ(GR_Surface_GetHeight(id), 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    EXPECT_EQ(
        ErrorOf([&] { (void)GR_Surface_Resize(id, 2, 2); }),
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
        "surface stack.");
    GR_Surface_PopTarget();
    GR_Surface_Free(id, false);
    EXPECT_FALSE(GR_Surface_Exists(id));
    EXPECT_GT(GR_Surface_Create(1, 1, -1, 6), id) << "ids are not reused";

    // Past the largest id the count starts again at 0, passing over the ids of live surfaces.
    GR_Surface_Ids().SetNext(0);
    const int lowest = GR_Surface_Create(1, 1, -1, 6); // the lowest id free
    ASSERT_GE(lowest, 0);
    int next = lowest + 1;
    while (GR_Surface_Exists(next))
        ++next;
    GR_Surface_Ids().SetNext(INT32_MAX);
    EXPECT_EQ(GR_Surface_Create(1, 1, -1, 6), INT32_MAX);
    EXPECT_EQ(GR_Surface_Create(1, 1, -1, 6), next);
}

// A resize whose new texture memory refuses keeps the surface with its texture and size.
TEST_F(SurfaceTest, AResizeThatCannotMakeItsTextureKeepsTheSurface) {
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_GE(id, 0);
    const int texture = GR_Surface_GetTexture(id);
    bool resized = true;
    MemoryManager_SetThreadHeapCountdown(0);
    try {
        resized = GR_Surface_Resize(id, 8, 6);
    } catch (const std::bad_alloc&) {
        resized = false;
    }
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_FALSE(resized);
    ASSERT_TRUE(GR_Surface_Exists(id));
    EXPECT_EQ(GR_Surface_GetWidth(id), 4);
    EXPECT_EQ(GR_Surface_GetHeight(id), 4);
    EXPECT_EQ(GR_Surface_GetTexture(id), texture);
    ASSERT_NE(GR_Texture_GetInfo(texture), nullptr);
    EXPECT_NE(GR_Texture_GetInfo(texture)->texture, nullptr);
    EXPECT_TRUE(GR_Surface_Resize(id, 8, 6));
    EXPECT_EQ(GR_Surface_GetWidth(id), 8);
}

TEST_F(SurfaceTest, ReadBackClipsToTheTexture) {
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    DeviceTexture* texture = MakeTexture(2, 2, pixels);
    const std::vector<uint8_t> block = Read(texture, -2, -2, 4, 4);
    ASSERT_EQ(block.size(), 64u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* texel = block.data() + (y * 4 + x) * 4;
            const bool inside = x >= 2 && y >= 2;
            const uint8_t expected = inside ? pixels[((y - 2) * 2 + (x - 2)) * 4] : 0;
            EXPECT_EQ(texel[0], expected) << x << "," << y;
        }
    EXPECT_EQ(GR_Texture_ReadPixelsExt(texture, 5, 5, 4, 4), nullptr);
    // Rectangles at the integers' ends: their edges do not wrap into the texture.
    EXPECT_EQ(GR_Texture_ReadPixelsExt(texture, INT32_MIN, INT32_MIN, 4, 4), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixelsExt(texture, INT32_MAX - 1, 0, 8, 8), nullptr);
    // A rectangle whose block the heap cannot give, or whose byte count passes the address range (16-byte
    // pixels, 2^60 of them): no data.
    {
        ScopedHeapFailure failing; // a 100 x 100 block comes from the heap
        EXPECT_EQ(GR_Texture_ReadPixelsExt(texture, 0, 0, 100, 100), nullptr);
    }
    DeviceTexture* wide = Keep(GR_D3D_CreateTexture(2, 2, 0, 0, 15));
    EXPECT_EQ(GR_Texture_ReadPixelsExt(wide, 0, 0, 1 << 30, 1 << 30), nullptr);
    DeviceTexture* compressed = Keep(GR_D3D_CreateTexture(2, 2, 0, 0, 1));
    EXPECT_EQ(GR_Texture_ReadPixelsExt(compressed, 0, 0, 2, 2), nullptr) << "no device objects: nothing read";
    const uint8_t written[4] = {200, 201, 202, 203};
    GR_Texture_WriteRect(written, texture, 1, -0, 1, 1);
    EXPECT_EQ(Read(texture, 1, 0, 1, 1), (std::vector<uint8_t>{200, 201, 202, 203}));
}

TEST_F(SurfaceTest, TextureCopyDrawsOnePixelToOneAndKeepsTheView) {
    DeviceTexture* source = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    GR_D3D_SetViewport(1, 1, 3, 3);
    Matrix4 view;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_D3D_CopyTextureRect(GR_Texture_GetD3D(GR_Surface_GetTexture(id)), 2, 3, source, 1, 0, 1, 1);
    Matrix4 after;
    GR_Matrix_Get(MATRIX_VIEW, &after);
    EXPECT_EQ(std::memcmp(&view, &after, sizeof view), 0);
    EXPECT_EQ(GR_D3D_GetDeviceState().viewport[0], 1);
    // A source rectangle at the integers' end (surface_copy_part passes script integers): its far
    // edges are summed without wrapping.
    GR_D3D_CopyTextureRect(GR_Texture_GetD3D(GR_Surface_GetTexture(id)), 0, 0, source, INT32_MAX, INT32_MAX, 1, 1);
    GR_D3D_SetViewport(0, 0, 4, 4);
    GR_Surface_PopTarget();
    const Picture picture = ReadTexture(GR_Texture_GetD3D(GR_Surface_GetTexture(id)));
    EXPECT_EQ(picture.At(2, 3), kGreen);
    EXPECT_EQ(picture.At(1, 3), kBlack);
}

TEST_F(SurfaceTest, ScreenshotOfAPartReachingOutsideIsZeroThere) {
    const int id = GR_Surface_Create(4, 2, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    GR_D3D_Clear(0xff00ff00, 1.0f, 3);
    GR_Surface_PopTarget();
    uint8_t* block = GR_Surface_Screenshot_Part(id, -10, 0, 12, 2);
    ASSERT_NE(block, nullptr);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(block[x * 4 + 1], x < 10 ? 0 : 255) << "column " << x;
    MemoryManager_Free(block);
    // A part whose edges pass the integers' end lies outside: all zero.
    block = GR_Surface_Screenshot_Part(id, INT32_MAX - 1, INT32_MAX - 1, 4, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[1], 0);
    MemoryManager_Free(block);
    const int other = GR_Surface_Create(2, 2, -1, 10);
    EXPECT_EQ(GR_Surface_Screenshot_Part(other, 0, 0, 1, 1), nullptr) << "format 10 is refused";
}

TEST_F(SurfaceTest, GuiPlacementLetterboxesTheApplicationSurface) {
    Window(1280, 720);
    AppSurfaceState& app = GR_AppSurface();
    app.id = GR_Surface_Create(640, 480, -1, 6);
    app.width = 640, app.height = 480;
    app.keepAspect = true;
    int box[4];
    GR_AppSurface_LetterboxRect(box);
    EXPECT_EQ(box[0], 160);
    EXPECT_EQ(box[2] - box[0], 960);
    Matrix4 view, toGui;
    float xs = 0, ys = 0, xo = 0, yo = 0;
    GR_AppSurface_GetPlacement(&view, &toGui, &xs, &ys, &xo, &yo);
    EXPECT_FLOAT_EQ(xs, 1.5f);
    EXPECT_FLOAT_EQ(ys, 1.5f);
    EXPECT_FLOAT_EQ(0 * view.m[0] + view.m[12] + 1280 / 2.0f, 160) << "GUI (0, 0) lands at window x 160";
    EXPECT_FLOAT_EQ(0 * view.m[5] + view.m[13] + 720 / 2.0f, 0);
    EXPECT_NEAR(160 * toGui.m[0] + toGui.m[12], 0, 1e-4) << "and back";
    EXPECT_NEAR(0 * toGui.m[5] + toGui.m[13], 0, 1e-4);
}

TEST_F(SurfaceTest, WithoutAnApplicationSurfaceTheGuiIsTheWindow) {
    Window(640, 480);
    GR_AppSurface().enabled = false;
    GR_AppSurface_Update();
    Matrix4 view, toGui;
    float xs = 0, ys = 0, xo = 0, yo = 0;
    GR_AppSurface_GetPlacement(&view, &toGui, &xs, &ys, &xo, &yo);
    EXPECT_FLOAT_EQ(xs, 1);
    EXPECT_FLOAT_EQ(ys, 1);
    GR_Gui().maximise = true;
    GR_Gui().xScale = GR_Gui().yScale = 2;
    GR_AppSurface_GetPlacement(&view, &toGui, &xs, &ys, &xo, &yo);
    EXPECT_FLOAT_EQ(view.m[12] + 640 / 2.0f, 0) << "maximised: GUI (0, 0) is the window's corner";
    EXPECT_FLOAT_EQ(2 * toGui.m[0] + toGui.m[12], 1) << "one GUI unit is two pixels";
}

// Back at the bottom of the stack during the GUI pass, drawing goes on in the GUI's set-up, not in the
// view that was in force before the pass.
TEST_F(SurfaceTest, TheLastResetOfTheGuiPassRestoresTheGui) {
    Window(kWidth, kHeight);
    GR_SetViewArea(10, 20, 30, 40, 0);
    GR_Gui().width = 32, GR_Gui().height = 24;
    GR_Gui().inGuiPass = true;
    GR_GUI_ApplyMatrices();
    Matrix4 guiView, guiProjection;
    GR_Matrix_Get(MATRIX_VIEW, &guiView);
    GR_Matrix_Get(MATRIX_PROJECTION, &guiProjection);
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_FLOAT_EQ(GR_View_GetCullRect().right, 4.999f) << "one entry left: still the surface's view";
    ASSERT_TRUE(GR_Surface_PopTarget());
    Matrix4 view, projection;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    EXPECT_EQ(std::memcmp(&view, &guiView, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projection, &guiProjection, sizeof projection), 0);
    EXPECT_EQ(GR_D3D_GetDeviceState().viewport[2], kWidth);
    const CullRect cull = GR_View_GetCullRect();
    EXPECT_EQ(cull.left, 0);
    EXPECT_EQ(cull.right, 32);
    EXPECT_EQ(cull.bottom, 24);
}

TEST_F(SurfaceTest, TheApplicationSurfaceComesBackAfterFreeAll) {
    AppSurfaceState& app = GR_AppSurface();
    app.width = 32, app.height = 16;
    GR_AppSurface_Update();
    ASSERT_TRUE(GR_Surface_Exists(app.id));
    EXPECT_EQ(GR_Surface_GetWidth(app.id), 32);
    GR_Surface_Free(app.id, false);
    EXPECT_TRUE(GR_Surface_Exists(app.id)) << "not freed without force";
    GR_Surface_FreeAll();
    EXPECT_EQ(app.id, kNoAppSurface);
    GR_AppSurface_Update();
    ASSERT_TRUE(GR_Surface_Exists(app.id));
    EXPECT_EQ(GR_Surface_GetHeight(app.id), 16);
    app.pendingResize = true;
    app.pendingWidth = 8, app.pendingHeight = 4;
    GR_AppSurface_Update();
    EXPECT_EQ(GR_Surface_GetWidth(app.id), 8);
    EXPECT_EQ(app.height, 4);
}

// Empty target slots hold -1, which names no surface on the stack (the id a failed creation answers).
TEST_F(SurfaceTest, NoNegativeIdIsOnTheStack) {
    EXPECT_FALSE(GR_Surface_IsOnStack(-1));
    const int id = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    EXPECT_TRUE(GR_Surface_IsOnStack(id));
    EXPECT_FALSE(GR_Surface_IsOnStack(-1));
    ASSERT_TRUE(GR_Surface_PopTarget());
}

// Shut-down frees the texture table with the surfaces on it: no surface record is left naming an id
// of the freed table, and those still set as targets (one set twice, one under another, one as an
// extra target) leave them rather than refusing.
TEST_F(SurfaceTest, FreeingEveryTextureEmptiesTheSurfaceTable) {
    const int kept = GR_Surface_Create(4, 4, -1, 6);
    const int target = GR_Surface_Create(8, 8, -1, 6);
    const int extra = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(1, extra));
    ASSERT_TRUE(GR_Surface_PushTarget(0, kept));
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    ASSERT_TRUE(GR_Surface_PushTarget(0, kept));
    EXPECT_NO_THROW(GR_Texture_FreeAll());
    EXPECT_EQ(GR_Surface_Count(), 0);
    EXPECT_FALSE(GR_Surface_Exists(kept));
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_Texture_Count(), 0);
}

TEST_F(SurfaceTest, DrawingTheApplicationSurfaceKeepsItsAspect) {
    const int id = GR_Surface_Create(4, 2, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    GR_D3D_Clear(0xff0000ff, 1.0f, 3);
    GR_Surface_PopTarget();
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    GR_AppSurface_Draw(id, 0, 0, 16, 16, true, true);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(8, 3), kBlack) << "letterboxed above";
    EXPECT_EQ(picture.At(8, 8), kRed);
    EXPECT_EQ(picture.At(8, 12), kBlack) << "and below";
}

// A first set of a surface whose device objects are refused memory at each request in turn, with null
// and with the script error: the surface is the target on a level of the device's own, or the device
// is as before (its entry stays for the reset either way).
TEST_F(SurfaceTest, ASetWhoseTargetIsRefusedMemoryLeavesNoDeviceLevel) {
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        const int id = GR_Surface_Create(2, 2, -1, 6);
        DeviceTexture* texture = GR_Texture_GetD3D(GR_Surface_Find(id)->texture);
        const bool ended = heapcountdown::EachRefusalUncounted(
            [&] { (void)GR_Surface_PushTarget(0, id); },
            [&](bool) {
                EXPECT_EQ(GR_Surface_StackDepth(), 1);
                if (GR_Surface_GetTarget() == id) {
                    EXPECT_EQ(GR_D3D_RenderTargetTop(), 1);
                } else {
                    EXPECT_EQ(GR_D3D_RenderTargetTop(), 0);
                    EXPECT_FALSE(GR_D3D_IsColourTarget(texture));
                }
                GR_Surface_PopTarget();
                EXPECT_EQ(GR_D3D_RenderTargetTop(), 0);
            },
            answer);
        EXPECT_TRUE(ended);
        GR_Surface_Free(id, true);
    }
}

} // namespace
