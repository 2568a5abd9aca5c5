/*
 * Turns raw samples and palette indices into complete JPEG and GIF byte streams in memory, through
 * libjpeg and giflib. The JPEG path feeds rows to libjpeg and copies its finished buffer into a
 * vector. The GIF path has giflib append to a vector through a callback, then edits the header
 * bytes if the fixture has no global colours.
 */
#include "gfx/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>

std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const uint8_t* samples, bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // A null buffer with size 0 makes libjpeg allocate and grow its own with malloc, so it must be
    // released with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; quality and progression come
    // after, or the defaults would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples + static_cast<size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

namespace {

int AppendGif(GifFileType* file, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

} // namespace

std::vector<uint8_t> EncodeGif(const GifFixture& fixture) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, AppendGif, &error);
    if (file == nullptr) throw std::runtime_error("EGifOpen failed");
    // giflib writes no image without a colour map: a file without one is written with a two-entry map
    // that is then cut out of the screen descriptor.
    const bool withoutMap = fixture.colours.empty();
    ColorMapObject* map = nullptr;
    {
        // giflib takes map sizes that are powers of two: 5 colours give a map of 8 whose last
        // three entries stay black.
        int count = 2;
        while (count < static_cast<int>(fixture.colours.size() / 3))
            count *= 2;
        std::vector<GifColorType> colours(static_cast<size_t>(count));
        for (size_t i = 0; i < fixture.colours.size() / 3; ++i)
            colours[i] = {fixture.colours[i * 3], fixture.colours[i * 3 + 1], fixture.colours[i * 3 + 2]};
        map = GifMakeMapObject(count, colours.data());
    }
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, fixture.screenWidth, fixture.screenHeight, 8, 0, map);
    if (fixture.transparentIndex >= 0) {
        // Packed byte 1 sets the transparency flag, two zero bytes are the delay, then comes the
        // index. The block applies to the image written after it.
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(fixture.transparentIndex)};
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    ColorMapObject* local = nullptr;
    if (fixture.localColours > 0) {
        std::vector<GifColorType> black(static_cast<size_t>(fixture.localColours), GifColorType{0, 0, 0});
        local = GifMakeMapObject(fixture.localColours, black.data());
    }
    EGifPutImageDesc(file, fixture.left, fixture.top, fixture.width, fixture.height, false, local);
    std::vector<GifPixelType> line(static_cast<size_t>(fixture.width));
    for (int row = 0; row < fixture.height; ++row) {
        // giflib masks the line in place to the colour map's bit depth, so it is given a copy.
        std::memcpy(line.data(), fixture.indices.data() + static_cast<size_t>(row) * fixture.width,
                    line.size());
        EGifPutLine(file, line.data(), fixture.width);
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    GifFreeMapObject(local);
    if (withoutMap) {
        // Byte 10 follows the 6-byte signature and 4 size bytes. Its low three bits n mean 2^(n+1)
        // entries of 3 bytes: n = 0 gives 3 << 1 = 6 bytes, starting at offset 13. The top bit,
        // cleared next, announces the map.
        const size_t tableBytes = size_t{3} << ((out[10] & 7) + 1);
        out[10] &= 0x7f;
        out.erase(out.begin() + 13, out.begin() + 13 + static_cast<std::ptrdiff_t>(tableBytes));
    }
    return out;
}
