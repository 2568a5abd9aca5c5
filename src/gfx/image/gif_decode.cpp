// The read callback takes its cursor and end from the GIF handle's user data, so every decode has its own.
// The file is read record by record: each image descriptor is checked before anything is allocated for
// its pixels, and only the first image keeps a raster; later images are decoded a row at a time and
// dropped, so that a damaged later image still fails the file.
#include "gfx/image/gif_decode.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/image_limits.h"

#include <gif_lib.h>

#include <cstring>

namespace {

struct GifSource {
    const uint8_t* cursor;
    const uint8_t* end;
};

int GIF_MemoryRead(GifFileType* file, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(file->UserData);
    if (length < 0 || static_cast<size_t>(length) > static_cast<size_t>(source->end - source->cursor))
        return 0;
    std::memcpy(out, source->cursor, static_cast<size_t>(length));
    source->cursor += length;
    return length;
}

// The first image of the file: its placement, its raster and the transparent index of the
// graphics-control blocks before it (the last one wins), -1 when none.
struct FirstImage {
    GifImageDesc desc{};
    MemoryManagerPtr<GifPixelType> raster;
    int transparent = -1;
};

// A graphics-control block of exactly 4 bytes whose first byte has bit 0 set names the transparent index.
void NoteGraphicsControl(int function, const GifByteType* block, FirstImage* first) {
    if (function == GRAPHICS_EXT_FUNC_CODE && block[0] == 4 && (block[1] & 1)) first->transparent = block[4];
}

bool ReadExtension(GifFileType* file, FirstImage* first, bool beforeFirst) {
    int function = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(file, &function, &block) == GIF_ERROR) return false;
    if (block != nullptr && beforeFirst) NoteGraphicsControl(function, block, first);
    while (block != nullptr)
        if (DGifGetExtensionNext(file, &block) == GIF_ERROR) return false;
    return true;
}

// Reads the pixels of the image whose descriptor was just read: into the first image's raster (rows in
// their interlaced order), or a row at a time into a scratch row for a later image.
bool ReadImage(GifFileType* file, const GifSource& source, FirstImage* first, bool isFirst) {
    const GifImageDesc& desc = file->Image;
    const uint64_t remaining = static_cast<uint64_t>(source.end - source.cursor);
    if (!Image_SizeFitsData(desc.Width, desc.Height, remaining)) return false;
    const size_t width = static_cast<size_t>(desc.Width);
    MemoryManagerPtr<GifPixelType> scratch;
    if (isFirst) {
        first->desc = desc;
        first->desc.ColorMap = nullptr; // the file's, replaced by the next descriptor
        const size_t pixels = width * static_cast<size_t>(desc.Height);
        first->raster.reset(
            static_cast<GifPixelType*>(MemoryManager_Alloc(pixels, __FILE__, __LINE__, false)));
        if (first->raster == nullptr) return false;
    } else {
        scratch.reset(static_cast<GifPixelType*>(MemoryManager_Alloc(width, __FILE__, __LINE__, false)));
        if (scratch == nullptr) return false;
    }
    auto row = [&](int y) {
        return isFirst ? first->raster.get() + static_cast<size_t>(y) * width : scratch.get();
    };
    static constexpr int kOffsets[4] = {0, 4, 2, 1}, kJumps[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = desc.Interlace ? kOffsets[pass] : 0; y < desc.Height;
             y += desc.Interlace ? kJumps[pass] : 1)
            if (DGifGetLine(file, row(y), desc.Width) == GIF_ERROR) return false;
    return true;
}

// Every record up to the terminator; false when one cannot be read or an image is refused.
bool ReadRecords(GifFileType* file, const GifSource& source, FirstImage* first) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    bool seenImage = false;
    do {
        if (DGifGetRecordType(file, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(file) == GIF_ERROR || !ReadImage(file, source, first, !seenImage))
                return false;
            seenImage = true;
        } else if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(file, first, !seenImage)) return false;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return seenImage;
}

void Paint(const GifFileType* file, const FirstImage& first, const ColorMapObject* colours, uint8_t* pixels) {
    const GifImageDesc& desc = first.desc;
    for (int row = 0; row < desc.Height; ++row) {
        const int y = desc.Top + row;
        if (y < 0 || y >= file->SHeight) continue;
        for (int column = 0; column < desc.Width; ++column) {
            const int x = desc.Left + column;
            if (x < 0 || x >= file->SWidth) continue;
            const int index = first.raster.get()[static_cast<size_t>(row) * desc.Width + column];
            if (index >= colours->ColorCount) continue;
            const GifColorType& colour = colours->Colors[index];
            uint8_t* out = pixels + (static_cast<size_t>(y) * file->SWidth + x) * 4;
            out[0] = colour.Red, out[1] = colour.Green, out[2] = colour.Blue;
            out[3] = index == first.transparent ? 0 : 255;
        }
    }
}

} // namespace

uint8_t* ReadGIF(const uint8_t* data, size_t size, int* width, int* height) {
    if (data == nullptr) return nullptr;
    GifSource source{data, data + size};
    int error = 0;
    GifFileType* file = DGifOpen(&source, GIF_MemoryRead, &error);
    if (file == nullptr) return nullptr;
    // The canvas is the logical screen: no larger than the whole file's codes could fill either.
    FirstImage first;
    if (!Image_SizeFitsData(file->SWidth, file->SHeight, size) || !ReadRecords(file, source, &first)) {
        DGifCloseFile(file, &error);
        DebugConsole().Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(file->SWidth) * static_cast<size_t>(file->SHeight) * 4,
                            __FILE__, __LINE__, true));
    if (pixels == nullptr) {
        DGifCloseFile(file, &error);
        return nullptr;
    }
    // The global colour map, else the first image's own.
    const ColorMapObject* colours =
        file->SColorMap != nullptr ? file->SColorMap : file->SavedImages[0].ImageDesc.ColorMap;
    if (colours != nullptr) Paint(file, first, colours, pixels);
    *width = file->SWidth;
    *height = file->SHeight;
    DGifCloseFile(file, &error);
    return pixels;
}
