/*
 * Collects the frames of an animated GIF in a giflib handle and encodes them together at the end.
 * The constructor opens the handle, whose writes pass through a small heap-allocated target to the
 * caller's function; AddFrame appends to the handle's saved images, and Finish writes screen,
 * frames and trailer and releases it. A null handle stands for a failed open and for a finished
 * GIF alike, and the methods that need it then answer false or zero. Finish therefore works once,
 * after the last AddFrame.
 */
#include "gfx/image/gif_encode.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

namespace {

struct OutputTarget {
    GifOutputFunction output;
    void* user;
};

// giflib compares the count returned here with the length it asked for, so a short answer from the
// caller's function becomes a failed write.
int WriteOut(GifFileType* gif, const GifByteType* bytes, int length) {
    const auto* target = static_cast<const OutputTarget*>(gif->UserData);
    return target->output(target->user, bytes, length);
}

// Each level is the middle of its band, cut to a whole number: red step 0 gives 15, red step 7
// gives 239 and blue step 3 gives 223.
struct FixedPaletteTable {
    uint8_t rgb[256 * 3];
    FixedPaletteTable() {
        for (int r = 0; r < 8; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b) {
                    uint8_t* p = &rgb[(32 * r + 4 * g + b) * 3];
                    p[0] = static_cast<uint8_t>((r + 0.5) * 255 / 8);
                    p[1] = static_cast<uint8_t>((g + 0.5) * 255 / 8);
                    p[2] = static_cast<uint8_t>((b + 0.5) * 255 / 4);
                }
    }
};

// giflib copies the entries, so the stack array may go; the caller owns the map, which is null
// when allocation fails.
ColorMapObject* MakeMap(const uint8_t colours[256 * 3]) {
    GifColorType entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    return GifMakeMapObject(256, entries);
}

} // namespace

GifEncoder::GifEncoder(int width, int height, int backgroundIndex, GifOutputFunction output, void* user)
    : user_(new OutputTarget{output, user}), output_(output) {
    int error = 0;
    gif_ = EGifOpen(user_, WriteOut, &error);
    if (gif_ == nullptr) return;
    gif_->SWidth = width;
    gif_->SHeight = height;
    gif_->SColorResolution = 8;
    gif_->SBackGroundColor = backgroundIndex;
    gif_->SColorMap = MakeMap(FixedPalette());
    // Clearing the handle makes Valid() false, just as a failed open does; the target is left for
    // the destructor.
    if (gif_->SColorMap == nullptr) {
        EGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }
}

GifEncoder::~GifEncoder() {
    if (gif_ != nullptr) {
        // Released without writing: the frames go first, so that closing writes no more than the trailer.
        GifFreeSavedImages(gif_);
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
    // Deleted last, because closing the handle can still write through it. After Finish this is
    // all that is left to release.
    delete static_cast<OutputTarget*>(user_);
}

int GifEncoder::Width() const {
    return gif_ != nullptr ? gif_->SWidth : 0;
}

int GifEncoder::Height() const {
    return gif_ != nullptr ? gif_->SHeight : 0;
}

int GifEncoder::BackgroundIndex() const {
    return gif_ != nullptr ? gif_->SBackGroundColor : 0;
}

bool GifEncoder::AddFrame(const uint8_t* indices, const uint8_t colours[256 * 3], int delay) {
    if (gif_ == nullptr) return false;
    const size_t pixels = static_cast<size_t>(gif_->SWidth) * static_cast<size_t>(gif_->SHeight);
    // From malloc because giflib releases rasters with free. At least one byte is asked for, since
    // malloc(0) may answer null and look like a failure.
    auto* raster = static_cast<GifByteType*>(std::malloc(pixels > 0 ? pixels : 1));
    ColorMapObject* map = MakeMap(colours);
    if (raster == nullptr || map == nullptr) {
        std::free(raster);
        GifFreeMapObject(map);
        return false;
    }
    std::memcpy(raster, indices, pixels);
    // Appends an empty image and raises ImageCount. Until the two assignments below hand them
    // over, the raster and the map still belong to this method.
    SavedImage* image = GifMakeSavedImage(gif_, nullptr);
    if (image == nullptr) {
        std::free(raster);
        GifFreeMapObject(map);
        return false;
    }
    image->ImageDesc = {0, 0, gif_->SWidth, gif_->SHeight, false, map};
    image->RasterBits = raster;
    // Sub-block 1 of the looping extension, then a 16-bit loop count, low byte first; a count of 0
    // repeats for ever.
    static const GifByteType kLoop[3] = {1, 0, 0};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         const_cast<GifByteType*>(reinterpret_cast<const GifByteType*>("NETSCAPE2.0")));
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                         const_cast<GifByteType*>(kLoop));
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
    // The new frame is the last saved image, hence ImageCount - 1.
    EGifGCBToSavedExtension(&control, gif_, gif_->ImageCount - 1);
    return true;
}

namespace {

// The extension blocks of a frame: a leader per block that is not a continuation, a trailer after each run.
bool WriteExtensions(GifFileType* gif, const SavedImage& image) {
    // A frame from AddFrame holds application, continuation and graphics-control blocks, which
    // come out as leader, block, block, trailer, then leader, block, trailer.
    for (int j = 0; j < image.ExtensionBlockCount; ++j) {
        const ExtensionBlock& block = image.ExtensionBlocks[j];
        if (block.Function != CONTINUE_EXT_FUNC_CODE &&
            EGifPutExtensionLeader(gif, block.Function) == GIF_ERROR)
            return false;
        if (EGifPutExtensionBlock(gif, block.ByteCount, block.Bytes) == GIF_ERROR) return false;
        const bool last = j + 1 == image.ExtensionBlockCount ||
                          image.ExtensionBlocks[j + 1].Function != CONTINUE_EXT_FUNC_CODE;
        if (last && EGifPutExtensionTrailer(gif) == GIF_ERROR) return false;
    }
    return true;
}

bool WriteAll(GifFileType* gif) {
    // Selects GIF89a, which extension blocks need; it has to precede the screen descriptor, as the
    // signature is written with it.
    EGifSetGifVersion(gif, true);
    // The library keeps a copy of the global table in place of the one given, which is released here.
    ColorMapObject* global = gif->SColorMap;
    const bool screen = EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, gif->SColorResolution,
                                          gif->SBackGroundColor, global) != GIF_ERROR;
    if (gif->SColorMap != global) GifFreeMapObject(global);
    if (!screen) return false;
    for (int i = 0; i < gif->ImageCount; ++i) {
        SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        if (!WriteExtensions(gif, image) ||
            EGifPutImageDesc(gif, desc.Left, desc.Top, desc.Width, desc.Height, desc.Interlace,
                             desc.ColorMap) == GIF_ERROR)
            return false;
        for (int y = 0; y < desc.Height; ++y)
            if (EGifPutLine(gif, image.RasterBits + static_cast<size_t>(y) * desc.Width, desc.Width) ==
                GIF_ERROR)
                return false;
    }
    return true;
}

} // namespace

bool GifEncoder::Finish() {
    if (gif_ == nullptr) return false;
    GifFileType* gif = gif_;
    // Detached first, so that neither a second Finish nor the destructor can touch the handle
    // released below.
    gif_ = nullptr;
    // Written by hand rather than spewed: the library's close keeps neither the frames nor the copy of the
    // last frame's colour table, which are released here before it writes the trailer.
    const bool written = WriteAll(gif);
    GifFreeSavedImages(gif);
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
    int error = 0;
    // The close comes first in the expression so that it runs even when writing failed; the other
    // way round, a failure would skip it and leak the handle.
    return EGifCloseFile(gif, &error) == GIF_OK && written;
}

// Takes channels of 0 to 255 and finds the band of each: (128, 64, 200) gives steps 4, 2 and 3, so
// 128 + 8 + 3 = 139.
int GifEncoder::FixedIndex(int red, int green, int blue) {
    return 32 * (red * 8 / 256) + 4 * (green * 8 / 256) + blue * 4 / 256;
}

const uint8_t* GifEncoder::FixedPalette() {
    static const FixedPaletteTable table;
    return table.rgb;
}
