#include "gfx/image/png_encode.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace {

// A refused block must not leave through libpng's own frames as an exception (nor as a script error):
// it becomes a libpng error, which the current stage's jump point reports. The jump is taken only once
// the exception is over.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool refused = false;
    try {
        const MemoryManagerUnraisedScope unraised;
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    if (refused) png_error(png, "out of memory");
}

void Flush(png_structp) {}

// libpng's own warnings go nowhere; its errors leave through the jump buffer of the current stage.
void Warning(png_structp, png_const_charp) {}

// Each stage has its own jump point so that a failure names the stage; the state is released by the
// caller. Kept out of the caller so that no local of the caller lives across a longjmp.
bool Encode(png_structp png, png_infop info, std::vector<uint8_t>* out, const uint8_t* pixels, int width,
            int height) {
    if (setjmp(png_jmpbuf(png))) {
        DebugConsole().Output("[write_png_file] Error during init_io\n");
        return false;
    }
    png_set_write_fn(png, out, Append, Flush);
    if (setjmp(png_jmpbuf(png))) {
        DebugConsole().Output("[write_png_file] Error during writing header\n");
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (setjmp(png_jmpbuf(png))) {
        DebugConsole().Output("[write_png_file] Error during writing bytes");
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + stride * static_cast<size_t>(y));
    if (setjmp(png_jmpbuf(png))) {
        DebugConsole().Output("[write_png_file] Error during end of write");
        return false;
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<uint8_t> PNG_EncodeRGBA(const uint8_t* pixels, int width, int height) {
    std::vector<uint8_t> out;
    if (pixels == nullptr || width <= 0 || height <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Warning);
    if (png == nullptr) {
        DebugConsole().Output("[write_png_file] png_create_write_struct failed\n");
        return out;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        DebugConsole().Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    const bool written = Encode(png, info, &out, pixels, width, height);
    png_destroy_write_struct(&png, &info);
    if (!written) out.clear();
    return out;
}
