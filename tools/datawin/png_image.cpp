// libpng reports errors by a long jump: Write holds only plain values across it.
#include "datawin/png_image.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace {

// The vector given to png_set_write_fn comes back through png_get_io_ptr; each block libpng emits
// is added at its end, so the PNG forms in memory in output order.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Append has already stored the bytes, so nothing is left to do; passing a callback keeps libpng
// from its default flush, which expects a FILE.
void Flush(png_structp) {}

bool Write(png_structp png, png_infop info, const PngImageSpec* image, png_bytep* rows,
           std::vector<uint8_t>* out) {
    // A libpng error in a call below returns here with a nonzero value and becomes false, so the
    // caller can still free the structs.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
                 image->bitDepth, image->colourType,
                 image->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Three bytes make one palette colour: 48 bytes give 16 entries.
    if (!image->palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(image->palette.data()),
                     static_cast<int>(image->palette.size() / 3));
    if (!image->transparency.empty())
        png_set_tRNS(png, info, image->transparency.data(), static_cast<int>(image->transparency.size()),
                     nullptr);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace

std::vector<uint8_t> DataWin_EncodePng(const PngImageSpec& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // png may be null or live here; png_destroy_write_struct accepts both.
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    // The stride is derived from the data: 24 bytes over 3 rows give 8 per row. A height of 0
    // skips the division.
    const size_t rowBytes = image.height > 0 ? image.rows.size() / static_cast<size_t>(image.height) : 0;
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = const_cast<png_bytep>(image.rows.data() + rowBytes * row);
    std::vector<uint8_t> out;
    const bool written = Write(png, info, &image, rows.data(), &out);
    // Comes before the throw so that a failed write frees the structs too.
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("libpng could not write the image");
    return out;
}

std::vector<uint8_t> DataWin_EncodePngRgba(int width, int height, const uint8_t* pixels) {
    PngImageSpec image;
    image.width = width;
    image.height = height;
    image.rows.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    return DataWin_EncodePng(image);
}
