// A test fixture with the drawing device up on a small offscreen window: the built-in shaders, the default
// textures, a pixel view (x right, y down, one unit a pixel) and the states 2-D drawing uses (no culling,
// alpha blending, point sampling), and helpers that batch quads and read pictures back.
#pragma once

#include "gfx/device/device_texture.h"
#include "gfx/draw/vertices.h"
#include "gfx/vertex/vertex_batch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

struct PlatformWindow;

using Rgba = std::array<int, 4>;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgba At(int x, int y) const {
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

class GfxDeviceTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override;
    void TearDown() override;

    // Six vertices (a triangle list) of a rectangle in pixels.
    static void WriteRect(ColourVertex* out, float left, float top, float right, float bottom,
                          uint32_t colour);
    static void WriteRect(TexturedVertex* out, float left, float top, float right, float bottom,
                          uint32_t colour);
    void ColourRect(float left, float top, float right, float bottom, uint32_t colour);
    void TexturedRect(DeviceTexture* texture, float left, float top, float right, float bottom,
                      uint32_t colour = 0xffffffff);
    // A texture of format 6 from four-byte pixels, kept until the test ends.
    DeviceTexture* MakeTexture(int width, int height, const std::vector<uint8_t>& pixels);
    DeviceTexture* Keep(DeviceTexture* texture);

    // The window frame, after submitting the batch.
    Picture ReadFrame();
    // Level 0 of a texture's device objects.
    static Picture ReadTexture(DeviceTexture* texture);
    static void ExpectRect(const Picture& picture, int left, int top, int right, int bottom, Rgba inside,
                           Rgba outside);

    PlatformWindow* window_ = nullptr;
    std::vector<DeviceTexture*> textures_;
};
