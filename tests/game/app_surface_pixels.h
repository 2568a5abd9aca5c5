// Reads the built game's application surface back after a frame: its size and its pixels, four bytes a
// pixel with red first, rows top to bottom; and compares it, cut into a grid, with a golden picture.
#pragma once

#include "base/memory/memory_manager.h"
#include "gfx/device/readback.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture_load_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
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

// A golden picture of the application surface: a grid of columns x rows cells whose average colours are
// kept as hex colours (rrggbb), one text of six digits a cell per row. A cell matches when each channel
// lies within the tolerance (out of 255) of the golden one.
struct GoldenCells {
    int columns, rows, tolerance;

    // The average colour of each cell (r, g, b per cell, rows top to bottom); empty when unreadable.
    std::vector<int> Read() const {
        const AppSurfacePixels picture = AppSurfacePixels::Read();
        const int width = picture.width;
        const int w = width / columns, h = picture.height / rows;
        if (picture.rgba.empty() || w == 0 || h == 0) return {};
        std::vector<int> sums(static_cast<size_t>(columns * rows * 3), 0);
        for (int y = 0; y < h * rows; ++y)
            for (int x = 0; x < w * columns; ++x)
                for (int k = 0; k < 3; ++k)
                    sums[static_cast<size_t>(((y / h) * columns + x / w) * 3 + k)] +=
                        picture.rgba[(static_cast<size_t>(y) * width + x) * 4 + k];
        for (int& sum : sums)
            sum /= w * h;
        return sums;
    }

    // The cells as golden rows, each quoted and followed by a comma and a line end.
    std::string Text(const std::vector<int>& cells) const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (int r = 0; r < rows; ++r) {
            text += "\"";
            for (int c = 0; c < columns * 3; ++c) {
                const int value = cells[static_cast<size_t>(r * columns * 3 + c)];
                text += kDigits[value / 16];
                text += kDigits[value % 16];
            }
            text += "\",\n";
        }
        return text;
    }

    // How many cells lie off the golden rows; every cell when the golden has the wrong shape.
    int Off(const std::vector<std::string>& golden, const std::vector<int>& cells) const {
        if (golden.size() != static_cast<size_t>(rows) ||
            cells.size() != static_cast<size_t>(columns * rows * 3))
            return columns * rows;
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        int off = 0;
        for (int r = 0; r < rows; ++r) {
            if (golden[static_cast<size_t>(r)].size() != static_cast<size_t>(columns * 6))
                return columns * rows;
            for (int c = 0; c < columns; ++c) {
                bool near = true;
                for (int k = 0; k < 3; ++k) {
                    const char* hex = &golden[static_cast<size_t>(r)][static_cast<size_t>((c * 3 + k) * 2)];
                    near =
                        near && std::abs(digit(hex[0]) * 16 + digit(hex[1]) -
                                         cells[static_cast<size_t>((r * columns + c) * 3 + k)]) <= tolerance;
                }
                off += !near;
            }
        }
        return off;
    }
};
