// The read callback takes its cursor and end from the GIF handle's user data, so every decode has its own.
#include "gfx/image/gif_decode.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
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

// The transparent index of an image's graphics-control blocks (the last one wins), -1 when none.
int TransparentIndex(const SavedImage& image) {
    int index = -1;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1))
            index = block.Bytes[3];
    }
    return index;
}

void Paint(const GifFileType* file, const SavedImage& image, const ColorMapObject* colours, int transparent,
           uint8_t* pixels) {
    const GifImageDesc& desc = image.ImageDesc;
    for (int row = 0; row < desc.Height; ++row) {
        const int y = desc.Top + row;
        if (y < 0 || y >= file->SHeight) continue;
        for (int column = 0; column < desc.Width; ++column) {
            const int x = desc.Left + column;
            if (x < 0 || x >= file->SWidth) continue;
            const int index = image.RasterBits[static_cast<size_t>(row) * desc.Width + column];
            if (index >= colours->ColorCount) continue;
            const GifColorType& colour = colours->Colors[index];
            uint8_t* out = pixels + (static_cast<size_t>(y) * file->SWidth + x) * 4;
            out[0] = colour.Red, out[1] = colour.Green, out[2] = colour.Blue;
            out[3] = index == transparent ? 0 : 255;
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
    if (DGifSlurp(file) != GIF_OK || file->ImageCount < 1 ||
        !Image_SizeAllowed(file->SWidth, file->SHeight)) {
        DGifCloseFile(file, &error);
        DebugConsole().Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    const SavedImage& first = file->SavedImages[0];
    auto* pixels = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(file->SWidth) * static_cast<size_t>(file->SHeight) * 4,
                            __FILE__, __LINE__, true));
    if (pixels == nullptr) {
        DGifCloseFile(file, &error);
        return nullptr;
    }
    const ColorMapObject* colours = file->SColorMap != nullptr ? file->SColorMap : first.ImageDesc.ColorMap;
    if (colours != nullptr && first.RasterBits != nullptr)
        Paint(file, first, colours, TransparentIndex(first), pixels);
    *width = file->SWidth;
    *height = file->SHeight;
    DGifCloseFile(file, &error);
    return pixels;
}
