// Sprites made at run time from image files and decoded buffers: the format by the first bytes, the strip
// cut into frames, and vector and skeleton files handed to their hooks.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/gif_decode.h"
#include "gfx/image/jpeg_decode.h"
#include "gfx/image/png_decode.h"
#include "sprite/bitmap.h"
#include "sprite/bitmap_texture.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// The length test comes first and short-circuits, so a buffer shorter than the signature is never
// read.
bool IsJPEG(const uint8_t* data, uint32_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Four bytes are enough here, as both GIF87a and GIF89a files begin with them.
bool IsGIF(const uint8_t* data, uint32_t size) {
    return size >= 4 && std::memcmp(data, "GIF8", 4) == 0;
}

// 0x89 is compared as an unsigned byte, apart from the letters. Only half of the eight-byte PNG
// signature is tested, so damage after these four bytes is left for the decoder to find.
bool IsPNG(const uint8_t* data, uint32_t size) {
    return size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0;
}

using Decoder = uint8_t* (*)(const uint8_t* data, uint32_t size, int* width, int* height);

// This wrapper and the two after it give the readers one common signature, so LoadDecoded can take
// any of them as a Decoder.
uint8_t* DecodeJPEG(const uint8_t* data, uint32_t size, int* width, int* height) {
    return ReadJPEG(data, size, width, height);
}
uint8_t* DecodeGIF(const uint8_t* data, uint32_t size, int* width, int* height) {
    return ReadGIF(data, size, width, height);
}
uint8_t* DecodePNG(const uint8_t* data, uint32_t size, int* width, int* height) {
    return ReadPNGFile(data, size, width, height, false);
}

} // namespace

namespace {

// Decodes the whole image and hands the pixels to LoadFromFileData, which gets a borrowed pointer:
// the buffer belongs to this function and goes when it returns. A decoder that gives null ends the
// load before the sprite is touched.
bool LoadDecoded(CSprite* sprite, Decoder decode, const uint8_t* data, uint32_t size, int32_t frameCount,
                 bool precise, bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool directCopy) {
    int width = 0, height = 0;
    MemoryManagerPtr<uint8_t> pixels(decode(data, size, &width, &height));
    if (pixels == nullptr) return false;
    return sprite->LoadFromFileData(pixels.get(), width, height, frameCount, precise, transparent, smooth, xOrigin,
                                    yOrigin, directCopy);
}

} // namespace

// The signature test guards the decoder, which runs only on a match. False can mean another
// format, a failed decode or frames that could not be made; the caller can't tell which.
bool CSprite::LoadFromJPEGData(const uint8_t* data, uint32_t size, int32_t count, bool precise, bool transparentImage,
                               bool smoothImage, int32_t originX, int32_t originY, bool directCopy) {
    return IsJPEG(data, size) && LoadDecoded(this, DecodeJPEG, data, size, count, precise, transparentImage,
                                             smoothImage, originX, originY, directCopy);
}

bool CSprite::LoadFromGIFData(const uint8_t* data, uint32_t size, int32_t count, bool precise, bool transparentImage,
                              bool smoothImage, int32_t originX, int32_t originY, bool directCopy) {
    return IsGIF(data, size) && LoadDecoded(this, DecodeGIF, data, size, count, precise, transparentImage,
                                            smoothImage, originX, originY, directCopy);
}

bool CSprite::LoadFromPNGData(const uint8_t* data, uint32_t size, int32_t count, bool precise, bool transparentImage,
                              bool smoothImage, int32_t originX, int32_t originY, bool directCopy) {
    return IsPNG(data, size) && LoadDecoded(this, DecodePNG, data, size, count, precise, transparentImage,
                                            smoothImage, originX, originY, directCopy);
}

// The three signatures differ in their first byte, so at most one decoder runs. When that one
// fails, the remaining tests are still tried but reject the data by its signature.
bool CSprite::LoadFromImageData(const uint8_t* data, uint32_t size, int32_t count, bool precise,
                                bool transparentImage, bool smoothImage, int32_t originX, int32_t originY,
                                bool directCopy) {
    // Needed before the signature tests, which read through the pointer whenever the size is large
    // enough.
    if (data == nullptr) return false;
    return LoadFromJPEGData(data, size, count, precise, transparentImage, smoothImage, originX, originY,
                            directCopy) ||
           LoadFromGIFData(data, size, count, precise, transparentImage, smoothImage, originX, originY,
                           directCopy) ||
           LoadFromPNGData(data, size, count, precise, transparentImage, smoothImage, originX, originY, directCopy);
}

bool CSprite::LoadFromFile(const char* path, int32_t count, bool precise, bool transparentImage, bool smoothImage,
                           int32_t originX, int32_t originY, bool directCopy) {
    if (path == nullptr) return false;
    const size_t length = std::strlen(path);
    // More than 4 characters means at least the 5 of ".json", so the pointer can't fall before the
    // start of the path: "a.json" has 6 and is compared from index 1. The case of the extension
    // doesn't matter. With no hook set, or one that returns false, the file goes on to be read as
    // an image.
    if (length > 4 && strcasecmp(path + length - 5, ".json") == 0 &&
        g_SpriteKindHooks.skeletonLoadFile != nullptr && g_SpriteKindHooks.skeletonLoadFile(this, path)) {
        // Set only once the hook has accepted the file. The count, origin and flags passed in play
        // no part on this path.
        kind = SPRITE_SKELETON;
        frameCount = kSkeletonFrameCount;
        return true;
    }
    uint32_t size = 0;
    MemoryManagerPtr<uint8_t> data(Sprite_ReadFile(path, &size));
    if (data == nullptr) return false;
    return LoadFromImageData(data.get(), size, count, precise, transparentImage, smoothImage, originX, originY,
                             directCopy);
}

bool CSprite::LoadFromFileData(const uint8_t* pixels, int32_t w, int32_t h, int32_t count, bool precise,
                               bool transparentImage, bool smoothImage, int32_t originX, int32_t originY,
                               bool directCopy) {
    // The frames are made on a record aside, which gives this one its content only when whole: a load
    // that fails, or that memory refuses (also when the refusal raises), leaves the sprite (and the
    // texture table) as it was.
    const TextureSlotsTaken slots;
    // Declared after slots, so it is destroyed first and slots still exists while this record is
    // torn down.
    CSprite made;
    // The one setting taken from the sprite being loaded; the others set here come from the
    // arguments or are fixed.
    made.separateMasks = separateMasks;
    const BitmapLoader loader(pixels, w, h);
    made.LoadStrip(&loader, transparentImage, smoothImage, count, directCopy);
    // These fields are set after LoadStrip, which begins with Free(), and before
    // RebuildFromBitmaps, so the rebuild runs with them in place.
    made.bboxMode = SPRITE_BBOX_AUTOMATIC;
    made.preload = 1;
    made.preciseFlag = precise;
    made.xOrigin = originX;
    made.yOrigin = originY;
    // LoadStrip returns nothing and reports failure through a frameCount of 0, so the count has to
    // be checked as well as the rebuild.
    if (!made.RebuildFromBitmaps() || made.frameCount <= 0) return false;
    SwapContent(made);
    return true;
}

// Cuts the loader's first image into frames of equal width, side by side, each as tall as the
// image. A caller learns of failure from frameCount being 0.
void CSprite::LoadStrip(const IBitmapLoader* loader, bool transparentImage, bool smoothImage, int32_t count,
                        bool directCopy) {
    // The former content is gone from here on, even if the load then fails. LoadFromFileData
    // avoids that loss by calling this on a separate record.
    Free();
    // Frames whose pixels or list memory refuses (also when the refusal raises) leave the sprite
    // without frames, as an image that could not be read does.
    struct NoFramesUnlessMade {
        // Points at the sprite's own count, so the destructor can clear it on every early return
        // and on an exception. Only the count is cleared: width, height and the flags keep what
        // was set before the failure.
        int32_t* frameCount;
        bool made = false;
        ~NoFramesUnlessMade() {
            if (!made) *frameCount = 0;
        }
    } outcome{&frameCount};
    transparent = transparentImage;
    smooth = smoothImage;
    // Zero and negative counts are taken as one frame.
    frameCount = count > 1 ? count : 1;
    // A null loader is handled like an image that could not be read.
    std::unique_ptr<TBitmap> image(loader != nullptr ? loader->GetFrame(0) : nullptr);
    if (image == nullptr) {
        DebugConsole().Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // Every frame keeps at least one column: a count beyond the image's width is held to it.
    frameCount = std::max(1, std::min(frameCount, image->GetWidth()));
    // The count is at least 1 here, even for an image of width 0, so the division is defined.
    // Columns left over are dropped: 100 pixels in 3 frames give a width of 33, frames starting at
    // 0, 33 and 66, and column 99 unused.
    width = image->GetWidth() / frameCount;
    height = image->GetHeight();
    CBitmap32 strip;
    // A direct copy leaves the transparent and smooth flags out of the conversion, though the
    // sprite's own fields still record what was asked for.
    if (directCopy)
        strip.CreateFromImage(image.get(), false, false, true);
    else
        strip.CreateFromImage(image.get(), transparentImage, smoothImage, false);
    if (!Sprite_FrameMade(*image, strip)) return;
    SpriteBitmaps made;
    for (int32_t i = 0; i < frameCount; ++i) {
        made.push_back(std::make_unique<CBitmap32>());
        made.back()->CreateFromRegion(strip, i * width, 0, width, height);
        // An invalid frame counts as a failure only when the strip itself is valid. A strip that
        // is invalid yet passed the test above may give invalid frames, and they are kept.
        if (strip.IsValid() && !made.back()->IsValid()) return;
    }
    // Until this succeeds the guard still resets the count, so the sprite never reports frames
    // that its list didn't receive.
    outcome.made = ReplaceBitmaps(made);
}

// Unlike the image loads, the hook works on this sprite directly, with no record aside to protect
// the old content. The file data is released on return, and the kind changes only after the hook
// succeeds.
bool CSprite::LoadVectorFile(const char* path, int32_t originX, int32_t originY) {
    uint32_t size = 0;
    MemoryManagerPtr<uint8_t> data(Sprite_ReadFile(path, &size));
    if (data == nullptr || g_SpriteKindHooks.vectorParseFile == nullptr) return false;
    if (!g_SpriteKindHooks.vectorParseFile(this, data.get(), size, originX, originY)) return false;
    kind = SPRITE_VECTOR;
    return true;
}
