// Writes the seed files of the image decoders' fuzz target into the folder given as the argument: small
// images of each reader's format (PNG of several colour types, interlaced too; grey and colour JPEG,
// baseline and progressive; GIF with a smaller first image on its screen and interlaced; "fioq" and
// "2zoq"), each behind the byte that picks its reader.
#include "datawin/png_image.h"
#include "datawin/texture_page_image.h"
#include "gfx/image_fixtures.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Save(const std::string& folder, const std::string& name, uint8_t reader, const std::vector<uint8_t>& bytes) {
    if (std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fputc(reader, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

std::vector<uint8_t> Gradient(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + i / 13);
    return pixels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    Save(folder, "png-rgba", 0, DataWin_EncodePngRgba(13, 11, Gradient(13, 11, 4).data()));
    PngImageSpec palette;
    palette.width = 9, palette.height = 5, palette.bitDepth = 4, palette.colourType = 3;
    palette.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.transparency = {0, 128};
    palette.rows.assign(5 * 5, 0x12);
    Save(folder, "png-palette", 0, DataWin_EncodePng(palette));
    PngImageSpec grey;
    grey.width = 7, grey.height = 6, grey.bitDepth = 16, grey.colourType = 0, grey.interlaced = true;
    grey.rows = Gradient(14, 6, 1);
    Save(folder, "png-grey16", 0, DataWin_EncodePng(grey));

    Save(folder, "jpeg-grey", 1, EncodeJpeg(8, 8, 1, Gradient(8, 8, 1).data()));
    Save(folder, "jpeg-rgb", 1, EncodeJpeg(17, 9, 3, Gradient(17, 9, 3).data()));
    Save(folder, "jpeg-progressive", 1, EncodeJpeg(16, 16, 3, Gradient(16, 16, 3).data(), true));

    GifFixture gif;
    gif.screenWidth = 6, gif.screenHeight = 5;
    gif.colours = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    gif.left = 1, gif.top = 1, gif.width = 3, gif.height = 2;
    gif.indices = {0, 1, 2, 2, 1, 0};
    gif.transparentIndex = 2;
    Save(folder, "gif-frame", 2, EncodeGif(gif));
    gif.left = gif.top = 0, gif.width = gif.screenWidth, gif.height = gif.screenHeight;
    gif.indices.assign(30, 1);
    gif.localColours = 4;
    Save(folder, "gif-local", 2, EncodeGif(gif));

    const std::vector<uint8_t> rgba = Gradient(12, 10, 4);
    Save(folder, "fioq", 3, DataWin_EncodeQoiPage(12, 10, rgba.data()));
    Save(folder, "2zoq", 3, DataWin_EncodeBz2QoiPage(12, 10, rgba.data()));
    return 0;
}
