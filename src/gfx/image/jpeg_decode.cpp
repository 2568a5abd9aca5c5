// libjpeg's fatal errors come back by a long jump to the decode's jump point (its error manager's
// error_exit), never by an exception through libjpeg's frames. The function that sets the jump point
// holds only plain values; the script error is raised after libjpeg's state is destroyed.
#include "gfx/image/jpeg_decode.h"

#include "base/memory/memory_manager.h"
#include "gfx/image/image_limits.h"
#include "runtime/values/code_error.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JPEG_ErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void JPEG_SourceNothing(j_decompress_ptr) {}

// Called when libjpeg wants more than the data holds: the image is cut short and refused.
boolean JPEG_SourceFill(j_decompress_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(error->message, sizeof error->message, "Premature end of JPEG file");
    std::longjmp(error->jump, 1);
}

void JPEG_MemorySourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_source_mgr source;
    uint8_t* row = nullptr;
    uint8_t* pixels = nullptr;
};

void Convert(const uint8_t* row, int components, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const uint8_t* in = row + static_cast<size_t>(x) * components;
        switch (components) {
        case 1:
            out[0] = out[1] = out[2] = in[0];
            out[3] = 255;
            break;
        case 3:
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            out[3] = 255;
            break;
        case 4:
            std::memcpy(out, in, 4);
            break;
        default:
            break;
        }
    }
}

// Runs libjpeg over the data; false when it reported an error (the message is in d->error.message).
bool Decode(JpegDecode* d, const uint8_t* data, size_t size) {
    if (setjmp(d->error.jump)) return false;
    jpeg_create_decompress(&d->info);
    d->source.next_input_byte = data;
    d->source.bytes_in_buffer = size;
    d->source.init_source = JPEG_SourceNothing;
    d->source.fill_input_buffer = JPEG_SourceFill;
    d->source.skip_input_data = JPEG_MemorySourceSkip;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = JPEG_SourceNothing;
    d->info.src = &d->source;

    int header = jpeg_read_header(&d->info, FALSE);
    while (header == JPEG_HEADER_TABLES_ONLY)
        header = jpeg_read_header(&d->info, FALSE);
    if (header != JPEG_HEADER_OK) return false;
    // The size is checked before the decode starts: for a progressive file the start allocates for
    // the whole image. It must also fit the data, which libjpeg would otherwise pad out with zeros.
    if (!Image_SizeFitsData(d->info.image_width, d->info.image_height, size)) {
        std::snprintf(d->error.message, sizeof d->error.message, "JPEG image too large");
        return false;
    }
    jpeg_start_decompress(&d->info);
    const int width = static_cast<int>(d->info.output_width);
    const int height = static_cast<int>(d->info.output_height);
    const int components = d->info.output_components;
    d->row = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(width) * components, __FILE__, __LINE__, false));
    d->pixels = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(width) * height * 4, __FILE__, __LINE__, true));
    if (d->row == nullptr || d->pixels == nullptr) return false;
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW rows[1] = {d->row};
        const JDIMENSION y = d->info.output_scanline;
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1) return false;
        Convert(d->row, components, width, d->pixels + static_cast<size_t>(y) * width * 4);
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

} // namespace

uint8_t* ReadJPEG(const uint8_t* data, size_t size, int* width, int* height) {
    JpegDecode d{};
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = JPEG_ErrorExit;
    std::snprintf(d.error.message, sizeof d.error.message, "Not a JPEG file");
    const bool decoded = data != nullptr && size > 0 && Decode(&d, data, size);
    const int decodedWidth = static_cast<int>(d.info.output_width);
    const int decodedHeight = static_cast<int>(d.info.output_height);
    jpeg_destroy_decompress(&d.info);
    MemoryManager_Free(d.row);
    if (decoded) {
        *width = decodedWidth;
        *height = decodedHeight;
        return d.pixels;
    }
    MemoryManager_Free(d.pixels);
    std::fprintf(stderr, "%s\n", d.error.message);
    Code_RaiseError("%s", d.error.message);
    return nullptr;
}
