// Reads the built game's application surface back after a frame: its size and its pixels, four bytes a
// pixel with red first, rows top to bottom.
#pragma once

#include "base/memory_manager.h"
#include "gfx/readback.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture_load_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct AppSurfacePixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // empty when the surface could not be read

    static AppSurfacePixels Read() {
        AppSurfacePixels picture;
        const int id = GR_AppSurface().id;
        picture.width = GR_Surface_GetWidth(id), picture.height = GR_Surface_GetHeight(id);
        EXPECT_EQ(GR_Surface_GetFormat(id), 6) << "four bytes a pixel, red first";
        DeviceTexture* texture = GR_Texture_GetD3D(GR_Surface_GetTexture(id));
        if (texture == nullptr || picture.width <= 0 || picture.height <= 0) return picture;
        uint8_t* pixels = GR_Texture_ReadPixels(texture, 0, 0, picture.width, picture.height);
        if (pixels == nullptr) return picture;
        picture.rgba.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height * 4);
        MemoryManager_Free(pixels);
        return picture;
    }

    // The colour (r, g, b) of the pixel that shows room point (x, y) of a room of the given size.
    std::vector<int> At(int x, int y, int roomWidth = 1920, int roomHeight = 1080) const {
        if (rgba.empty()) return {};
        const size_t px =
            static_cast<size_t>(x) * static_cast<size_t>(width) / static_cast<size_t>(roomWidth);
        const size_t py =
            static_cast<size_t>(y) * static_cast<size_t>(height) / static_cast<size_t>(roomHeight);
        const uint8_t* p = &rgba[(py * static_cast<size_t>(width) + px) * 4];
        return {p[0], p[1], p[2]};
    }
};
