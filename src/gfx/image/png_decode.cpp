// libpng reports errors by a long jump: the functions that set the jump point (SetUp, ReadRows) hold
// only plain values, so no C++ object is skipped when libpng jumps back into them.
#include "gfx/image/png_decode.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "gfx/image/image_limits.h"

#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstring>

namespace {

// Atomic because decodes on several threads may read the scale while another thread sets it.
std::atomic<int> g_globalScale{1};

constexpr size_t kSignatureSize = 8;
// Deflate spends at least two bits on 258 bytes: a file holds at least 1 / 1032 of its image's bytes.
constexpr uint64_t kDeflateMaxRatio = 1032;

// The state keeps libpng's structures as void pointers, so png_decode.h compiles without png.h;
// these two helpers cast them back.
png_structp Png(PNGDecodeState* state) {
    return static_cast<png_structp>(state->png);
}
png_infop Info(PNGDecodeState* state) {
    return static_cast<png_infop>(state->info);
}

// Hands libpng the next bytes after the signature; a request past the end of the data is a PNG error.
void PNG_MemoryRead(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PNGDecodeState*>(png_get_io_ptr(png));
    // The cursor starts at 8 and never passes the size, so the subtraction cannot wrap, while
    // cursor + length could. png_error does not return, so the copy runs only for a range that
    // fits.
    if (length > state->size - state->cursor) png_error(png, "read past the end of the data");
    std::memcpy(out, state->data + state->cursor, length);
    state->cursor += length;
}

// The text is dropped. The jump lands in whichever of SetUp or ReadRows set its jump point last,
// and that function returns false.
void PNG_Error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PNG_Warning(png_structp, png_const_charp) {}

// A refused block is answered with null, which libpng reports as its own error: no script error may
// leave through libpng's frames.
void* PNG_Alloc(png_structp, png_alloc_size_t size) {
    const MemoryManagerUnraisedScope unraised;
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void PNG_Free(png_structp, png_voidp block) {
    MemoryManager_Free(block);
}

// Creates the structures, reads the header and sets up the transforms. False on any libpng error.
bool SetUp(PNGDecodeState* state) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state, PNG_Error, PNG_Warning, state,
                                               PNG_Alloc, PNG_Free);
    if (png == nullptr) return false;
    // Stored at once, because SetUp releases nothing itself: whatever exists when it returns false
    // is left for ReadPNG_FreeState.
    state->png = png;
    state->info = png_create_info_struct(png);
    state->endInfo = png_create_info_struct(png);
    if (state->info == nullptr || state->endInfo == nullptr) return false;
    if (setjmp(png_jmpbuf(png))) return false;

    png_infop info = Info(state);
    // Begin has already checked the signature, so reading starts behind it. png_set_sig_bytes must
    // state the same count, or libpng would look for the signature in the bytes that follow it.
    state->cursor = kSignatureSize;
    png_set_read_fn(png, state, PNG_MemoryRead);
    png_set_sig_bytes(png, kSignatureSize);
    png_read_info(png, info);

    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // Taken before the transforms, so it describes a pixel as the file stores it: 1 bit for 1-bit
    // grey, 64 for 16-bit RGBA.
    const uint64_t storedBits =
        static_cast<uint64_t>(png_get_channels(png, info)) * static_cast<uint64_t>(bitDepth);
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    const bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool paletteAlpha = palette && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (grey) png_set_gray_to_rgb(png);
    // Only images that would otherwise end with three channels get the filler. Grey with alpha and
    // RGBA bring their own, and a palette with transparency entries gains alpha from
    // png_set_expand.
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB || (palette && !paletteAlpha))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (palette) png_set_expand(png);
    png_set_interlace_handling(png);
    // Has to follow every transform request: it makes png_get_rowbytes report the converted row,
    // which the check below depends on.
    png_read_update_info(png, info);

    state->width = static_cast<int>(png_get_image_width(png, info));
    state->height = static_cast<int>(png_get_image_height(png, info));
    // ReadPNG spaces its row pointers width x 4 bytes apart, so a converted row of another length
    // would not fit them.
    if (!Image_SizeAllowed(state->width, state->height) ||
        png_get_rowbytes(png, info) != static_cast<size_t>(state->width) * 4)
        return false;
    // An image that the file's bytes could not hold is refused before its rows are allocated.
    const uint64_t storedBytes =
        static_cast<uint64_t>(state->width) * static_cast<uint64_t>(state->height) * storedBits / 8;
    // For 1000 x 1000 8-bit RGBA the rows take 4000000 bytes, so a file of 3876 bytes passes (3876
    // x 1032 = 4000032) and one of 3875 is refused.
    return storedBytes <= static_cast<uint64_t>(state->size) * kDeflateMaxRatio;
}

bool ReadRows(PNGDecodeState* state) {
    // The jump point set in SetUp ended when that function returned, so a new one is needed before
    // libpng runs again.
    if (setjmp(png_jmpbuf(Png(state)))) return false;
    png_read_image(Png(state), state->rowPointers);
    return true;
}

bool Begin(PNGDecodeState* state) {
    if (state->data == nullptr || state->size < kSignatureSize ||
        png_sig_cmp(state->data, 0, kSignatureSize) != 0) {
        DebugConsole().Output("Not a PNG\n");
        return false;
    }
    return SetUp(state);
}

// Answers false so that callers can return it directly. It frees nothing; the state still needs
// ReadPNG_FreeState.
bool Fail(PNGDecodeState* state) {
    state->failed = true;
    DebugConsole().Output("ReadPNG :: a PNG error occured\n");
    return false;
}

} // namespace

bool ReadPNG_Begin(PNGDecodeState* state) {
    return Begin(state) || Fail(state);
}

bool ReadPNG(PNGDecodeState* state) {
    if (!Begin(state)) return Fail(state);
    const size_t rowBytes = static_cast<size_t>(state->width) * 4;
    const size_t bytes = rowBytes * static_cast<size_t>(state->height);
    if (state->rows == nullptr) {
        state->rows = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
        state->rowsCapacity = bytes;
        // Set only for a block allocated here, so rows supplied by the caller are never freed by
        // ReadPNG_FreeState.
        state->ownsRows = state->rows != nullptr;
    }
    // Catches both a refused allocation and supplied rows that are too small, before libpng writes
    // anything.
    if (state->rows == nullptr || state->rowsCapacity < bytes) return Fail(state);
    state->rowPointers = static_cast<uint8_t**>(MemoryManager_Alloc(
        sizeof(uint8_t*) * static_cast<size_t>(state->height), __FILE__, __LINE__, false));
    if (state->rowPointers == nullptr) return Fail(state);
    for (int row = 0; row < state->height; ++row)
        state->rowPointers[row] = state->rows + rowBytes * static_cast<size_t>(row);
    return ReadRows(state) || Fail(state);
}

void ReadPNG_FreeState(PNGDecodeState* state) {
    if (state->png != nullptr) {
        png_structp png = Png(state);
        png_infop info = Info(state), endInfo = static_cast<png_infop>(state->endInfo);
        // The info pointers can still be null when SetUp stopped halfway. libpng clears the
        // pointers it is given, here local copies, so the state's own are reset below.
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr,
                                endInfo != nullptr ? &endInfo : nullptr);
    }
    state->png = state->info = state->endInfo = nullptr;
    MemoryManager_Free(state->rowPointers);
    state->rowPointers = nullptr;
    if (state->ownsRows) MemoryManager_Free(state->rows);
    state->rows = nullptr;
    state->ownsRows = false;
}

uint8_t* ReadPNGFile(const uint8_t* data, size_t size, int* width, int* height, bool applyScale) {
    PNGDecodeState state;
    state.data = data;
    state.size = size;
    // Released however the decode ends, a script error raised for a refused block of the rows among them.
    struct Release {
        PNGDecodeState* state;
        ~Release() { ReadPNG_FreeState(state); }
    } release{&state};
    *width = *height = -1;
    if (!ReadPNG(&state)) return nullptr;
    uint8_t* pixels = state.rows;
    // Ownership passes to the caller; otherwise the release at scope end would free the pixels
    // being returned.
    state.ownsRows = false;
    *width = state.width;
    *height = state.height;
    // Scaling works in place: width and height shrink, but the block keeps its full decoded size.
    if (applyScale) PNG_ApplyGlobalScale(pixels, width, height);
    return pixels;
}

bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height) {
    PNGDecodeState state;
    state.data = data;
    state.size = size;
    // A refused image may already have filled in the state's size, so the result decides what is
    // reported.
    const bool read = ReadPNG_Begin(&state);
    *width = read ? state.width : -1;
    *height = read ? state.height : -1;
    ReadPNG_FreeState(&state);
    return read;
}

void PNG_Downscale(int dstWidth, int dstHeight, uint8_t* dst, int srcWidth, int srcHeight,
                   const uint8_t* src) {
    if (dstWidth <= 0 || dstHeight <= 0) return;
    // Widened to 64 bits because a side of 32768 shifted by 16 overflows an int. From 5 columns to
    // 2 the step is 163840 (2.5), so the outputs average columns 0 and 1, then 2 and 3.
    const int64_t xStep = (int64_t{srcWidth} << 16) / dstWidth;
    const int64_t yStep = (int64_t{srcHeight} << 16) / dstHeight;
    const size_t srcRowBytes = static_cast<size_t>(srcWidth) * 4;
    for (int j = 0; j < dstHeight; ++j) {
        const int64_t top = (j * yStep) >> 16;
        // On the last source row there is nothing below, so the row is averaged with itself;
        // columns do the same at the right edge.
        const int64_t below = top + 1 < srcHeight ? top + 1 : top;
        const uint8_t* rowA = src + srcRowBytes * static_cast<size_t>(top);
        const uint8_t* rowB = src + srcRowBytes * static_cast<size_t>(below);
        uint8_t* out = dst + static_cast<size_t>(dstWidth) * 4 * static_cast<size_t>(j);
        for (int i = 0; i < dstWidth; ++i, out += 4) {
            const int64_t left = (i * xStep) >> 16;
            const int64_t right = left + 1 < srcWidth ? left + 1 : left;
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(
                    (rowA[left * 4 + c] + rowA[right * 4 + c] + rowB[left * 4 + c] + rowB[right * 4 + c]) /
                    4);
        }
    }
}

void Texture_SetGlobalScale(int scale) {
    g_globalScale.store(scale, std::memory_order_relaxed);
}

int Texture_GetGlobalScale() {
    return g_globalScale.load(std::memory_order_relaxed);
}

void PNG_ApplyGlobalScale(uint8_t* pixels, int* width, int* height) {
    // With scale 8, 10 x 6 becomes 5 x 3, then 2 x 1, and stops because the height is 1. Scale 3
    // halves once, as 3 / 2 is 1.
    for (int scale = Texture_GetGlobalScale(); scale > 1 && *width >= 2 && *height >= 2; scale /= 2) {
        PNG_Downscale(*width / 2, *height / 2, pixels, *width, *height, pixels);
        *width /= 2;
        *height /= 2;
    }
}
