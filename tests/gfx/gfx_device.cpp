/*
 * Brings a real drawing device up on a small window before each test and takes it down afterwards.
 * In between, the rectangle helpers write vertices into memory of the shared batch, where they
 * wait until a flush; both read functions therefore flush before they fetch pixels. Textures
 * handed to Keep belong to the fixture until TearDown frees them. The device, batch and state
 * managers are process-wide, so SetUp must set all that a test relies on.
 */
#include "gfx/gfx_device.h"

#include "gfx/builtin_shaders.h"
#include "gfx/device/device.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

#include <string>

void GfxDeviceTest::SetUp() {
    std::string error;
    window_ = PlatformWindow_Open("gfx test", kWidth, kHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
    ASSERT_TRUE(Gpu_Init(window_, &error)) << error;
    GR_D3D_DeviceCreated(kWidth, kHeight);
    GR_D3D_SetMaxTextureSize();
    GR_D3D_CreateBuiltinShaders();
    GR_D3D_CreateDefaultTextures(kWidth, kHeight);
    StateManagerM_MarkDirty(0xffffffff);
    // The states 2-D drawing uses, whatever an earlier test left in the process-wide manager.
    while (RenderStateManager::StackDepth() > 0)
        RenderStateManager::PopStates();
    // Set once the stack is empty, because a later pop would bring saved states back over these
    // values.
    RenderStateManager::SetDefaults();
    const uint32_t states[][2] = {{1, 0},  {2, 3},  {4, 0},   {5, 0},  {6, 5},  {7, 6},  {8, 0}, {12, 1},
                                  {13, 0}, {21, 0}, {24, 15}, {25, 0}, {34, 5}, {35, 6}, {9, 4}};
    for (const auto& [state, value] : states)
        RenderStateManager::SetRenderState(int(state), value);
    GR_D3D_SetTexInterpolation(false);
    RenderStateManager::ApplyAll();
    // The pixel view as a view area, so that a surface reset builds the same view again.
    GR_Matrix_Set(MATRIX_WORLD, Matrix_Identity());
    GR_SetViewArea(0, 0, kWidth, kHeight, 0);
    GR_D3D_ApplyRenderTargets();
    GR_D3D_ResetTextureStages(); // as every frame starts
    // Cleared last, so that a test counts its own draws only.
    GR_Batch_DrawCounter() = 0;
}

// Runs from the users of the device down to the device: pending vertices are flushed while their
// textures still exist, and device objects are released before Gpu_Shutdown.
void GfxDeviceTest::TearDown() {
    GR_Batch_Flush();
    GR_Batch_EndFrame();
    while (GR_D3D_RenderTargetTop() > 0)
        GR_D3D_PopRenderTarget();
    // A kept texture may still be the render target, so it is unbound before the loop frees it.
    GR_D3D_SetRenderTarget(0, nullptr);
    for (DeviceTexture* texture : textures_)
        GR_Surface_FreeChecked(texture);
    GR_D3D_FreeDefaultTextures();
    GR_Batch_ReleaseDeviceObjects();
    GR_Batch_FreeVertexMemory();
    StateManagerM_ReleaseAll();
    GR_D3D_DeviceReleased();
    Gpu_Shutdown();
    // GoogleTest calls TearDown even after a failed ASSERT in SetUp, so the window may be null.
    if (window_ != nullptr) PlatformWindow_Close(window_);
}

void GfxDeviceTest::WriteRect(ColourVertex* out, float left, float top, float right, float bottom,
                              uint32_t colour) {
    const ColourVertex a{left, top, 0, colour}, b{right, top, 0, colour}, c{left, bottom, 0, colour},
        d{right, bottom, 0, colour};
    // Triangles a b c and b d c share the edge b to c and turn the same way.
    out[0] = a, out[1] = b, out[2] = c, out[3] = b, out[4] = d, out[5] = c;
}

void GfxDeviceTest::WriteRect(TexturedVertex* out, float left, float top, float right, float bottom,
                              uint32_t colour) {
    // Texture coordinates come first in this vertex and run from 0 to 1, so the whole texture is
    // stretched over the rectangle.
    const TexturedVertex a{0, 0, colour, left, top, 0}, b{1, 0, colour, right, top, 0},
        c{0, 1, colour, left, bottom, 0}, d{1, 1, colour, right, bottom, 0};
    out[0] = a, out[1] = b, out[2] = c, out[3] = b, out[4] = d, out[5] = c;
}

void GfxDeviceTest::ColourRect(float left, float top, float right, float bottom, uint32_t colour) {
    // 16 is the bytes of one vertex, three coordinates and a colour of four bytes each, and 6 the
    // vertex count. The size must match the type cast to; a textured vertex has two more values,
    // hence 24.
    WriteRect(static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 6)), left, top,
              right, bottom, colour);
}

void GfxDeviceTest::TexturedRect(DeviceTexture* texture, float left, float top, float right, float bottom,
                                 uint32_t colour) {
    WriteRect(static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6)), left,
              top, right, bottom, colour);
}

DeviceTexture* GfxDeviceTest::MakeTexture(int width, int height, const std::vector<uint8_t>& pixels) {
    TextureInfo info;
    return Keep(GR_D3D_CreateTextureFromRGBA(pixels.data(), static_cast<int>(pixels.size()), width, height,
                                             &info, 6));
}

// Returns its argument so that a creation call can be wrapped in it. A test must not free a kept
// texture or keep it twice, as TearDown frees each entry.
DeviceTexture* GfxDeviceTest::Keep(DeviceTexture* texture) {
    textures_.push_back(texture);
    return texture;
}

Picture GfxDeviceTest::ReadFrame() {
    GR_Batch_Flush();
    Picture picture;
    Gpu_ReadFrame(window_, &picture.width, &picture.height, &picture.rgba);
    return picture;
}

Picture GfxDeviceTest::ReadTexture(DeviceTexture* texture) {
    GR_Batch_Flush();
    Picture picture;
    if (texture->views == nullptr || texture->views->texture == nullptr) {
        // ASSERT needs a function that returns void, so the failure is recorded by hand and an
        // empty picture returned.
        ADD_FAILURE() << "texture has no device objects";
        return picture;
    }
    picture.width = texture->width, picture.height = texture->height;
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    EXPECT_TRUE(
        Gpu_ReadTexture(texture->views->texture, 0, 0, picture.width, picture.height, picture.rgba.data()));
    return picture;
}

// Right and bottom are exclusive: left 2 and right 5 cover columns 2, 3 and 4. The first wrong
// pixel ends the comparison.
void GfxDeviceTest::ExpectRect(const Picture& picture, int left, int top, int right, int bottom, Rgba inside,
                               Rgba outside) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool in = x >= left && x < right && y >= top && y < bottom;
            ASSERT_EQ(picture.At(x, y), in ? inside : outside) << "pixel " << x << "," << y;
        }
}
