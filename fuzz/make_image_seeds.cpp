// Writes the seed files of the image decoders' fuzz target into the folder given as the argument: small
// images of each reader's format (PNG of several colour types, interlaced too; grey and colour JPEG,
// baseline and progressive; GIF with a smaller first image on its screen and interlaced; "fioq" and
// "2zoq"), each behind the byte that picks its reader. Then bombs, whose few bytes stand for far more
// than the image they describe: a PNG of 8 x 8 pixels whose image data inflates to 7 MB, a JPEG and a GIF
// whose headers ask for far more pixels than their bytes hold (and a GIF screen past that), and a "2zoq"
// page of 12 x 10 pixels whose bzip2 stream unpacks to 64 MB.
#include "datawin/png_image.h"
#include "datawin/texture_page_image.h"
#include "gfx/image_fixtures.h"

#include <zlib.h>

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

void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
}

void PngChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& body) {
    const size_t at = png->size();
    png->resize(at + 8);
    PutU32(png, at, static_cast<uint32_t>(body.size()), true);
    png->insert(png->end(), body.begin(), body.end());
    for (int i = 0; i < 4; ++i)
        (*png)[at + 4 + i] = static_cast<uint8_t>(type[i]);
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, png->data() + at + 4, static_cast<uInt>(body.size() + 4)));
    png->resize(png->size() + 4);
    PutU32(png, png->size() - 4, crc, true);
}

// An 8 x 8 RGBA PNG whose one IDAT inflates to 7 MB: its 8 rows of zeros, then zeros it never needs.
std::vector<uint8_t> PngBomb() {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header(13);
    PutU32(&header, 0, 8, true);
    PutU32(&header, 4, 8, true);
    header[8] = 8, header[9] = 6;
    PngChunk(&png, "IHDR", header);
    const std::vector<uint8_t> zeros(7u << 20);
    std::vector<uint8_t> data(compressBound(static_cast<uLong>(zeros.size())));
    uLongf size = data.size();
    compress2(data.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), Z_BEST_COMPRESSION);
    data.resize(size);
    PngChunk(&png, "IDAT", data);
    PngChunk(&png, "IEND", {});
    return png;
}

// A baseline JPEG of 8 x 8 pixels whose frame header asks for width x height: the decoder reads its
// missing blocks as zeros.
std::vector<uint8_t> JpegAsking(int width, int height) {
    std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, 3, Gradient(8, 8, 3).data());
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc0) {
            jpeg[at + 5] = static_cast<uint8_t>(height >> 8), jpeg[at + 6] = static_cast<uint8_t>(height);
            jpeg[at + 7] = static_cast<uint8_t>(width >> 8), jpeg[at + 8] = static_cast<uint8_t>(width);
            break;
        }
    return jpeg;
}

// A GIF of one 2 x 2 image on a screen of width x height.
std::vector<uint8_t> GifScreen(int width, int height) {
    GifFixture gif;
    gif.screenWidth = width, gif.screenHeight = height;
    gif.colours = {0, 0, 0, 255, 255, 255};
    gif.width = gif.height = 2;
    gif.indices = {0, 1, 1, 0};
    return EncodeGif(gif);
}

// A "2zoq" page of 12 x 10 pixels whose stream unpacks to its "fioq" image and 64 MB of zeros after it,
// the size it states being the image's own.
std::vector<uint8_t> Bz2PageBomb(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> inner = DataWin_EncodeQoiPage(12, 10, rgba.data());
    const auto imageSize = static_cast<uint32_t>(inner.size());
    inner.resize(inner.size() + (64u << 20));
    std::vector<uint8_t> page = DataWin_WrapBz2Page(12, 10, inner);
    PutU32(&page, 8, imageSize, false);
    return page;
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

    Save(folder, "png-bomb", 0, PngBomb());
    // The decoders allow 16384 pixels for each byte of the file: the JPEG's 800 bytes would allow 3600 x
    // 3600; 512 x 512 keeps its sprite's work (frames, masks, saving) within the target's time.
    Save(folder, "jpeg-bomb", 1, JpegAsking(512, 512));
    const size_t gifBytes = GifScreen(1, 1).size();
    Save(folder, "gif-bomb", 2, GifScreen(1024, static_cast<int>(gifBytes * 16384 / 1024)));
    Save(folder, "gif-screen-past", 2, GifScreen(16384, 16384));
    Save(folder, "2zoq-bomb", 3, Bz2PageBomb(rgba));
    return 0;
}
