// The image decoders over any bytes: the first byte picks the reader in its two low bits (PNG, JPEG, GIF,
// or the engine's own texture-page format "fioq" and its bzip2 form "2zoq") and the sprite's choices in
// the others; the rest is the file, as sprite_add and the texture pages hand it over. Each must decode or
// refuse every input without a crash, a read outside the bytes, or a block out of proportion to them (the
// run's allocation limit); every byte of a decoded image is read. A decoded image is then used as a game
// uses it: cut into a sprite's frames (with precise masks, background removal and smoothing as chosen),
// each frame drawn into the batcher without a device, whose batches are read vertex by vertex, its masks
// tested at a point, and its first frame saved again as a PNG file that must decode to the same size.
#include "fuzz_batch_reader.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/image/gif_decode.h"
#include "gfx/image/jpeg_decode.h"
#include "gfx/image/png_decode.h"
#include "gfx/image/png_encode.h"
#include "gfx/image/qoi_decode.h"
#include "gfx/texture/texture.h"
#include "runtime/values/code_error.h"
#include "sprite/bitmap.h"
#include "sprite/sprite.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

volatile uint32_t s_sink = 0;

uint8_t* Decode(uint8_t reader, const uint8_t* bytes, size_t size, int* width, int* height) {
    switch (reader % 4) {
    case 0:
        return ReadPNGFile(bytes, size, width, height, false);
    case 1:
        return ReadJPEG(bytes, size, width, height);
    case 2:
        return ReadGIF(bytes, size, width, height);
    default:
        return QOI_Decode(bytes, size, width, height);
    }
}

// A sprite made of the pixels as sprite_add makes it, drawn, tested and saved again.
void UseAsSprite(const uint8_t* pixels, int width, int height, uint8_t choices) {
    CSprite sprite;
    const int32_t frames = choices % 4 + 1;
    if (sprite.LoadFromFileData(pixels, width, height, frames, (choices & 4) != 0, (choices & 8) != 0,
                                (choices & 16) != 0, 1, 2, (choices & 32) != 0)) {
        for (int32_t f = 0; f < sprite.frameCount; ++f) {
            sprite.Draw(static_cast<float>(f), 10, 20, 1.5f, -0.5f, 30, 0xFF8040, 0.75f);
            const uint8_t* mask = sprite.GetMaskData(f);
            if (mask != nullptr) s_sink = s_sink + (sprite.MaskBitSet(0, sprite.height - 1, mask) ? 1 : 0);
        }
        GR_Batch_Flush();
        const std::unique_ptr<TBitmap> bitmap(sprite.GetFrameBitmap(0));
        if (bitmap == nullptr || bitmap->GetWidth() != sprite.width || bitmap->GetHeight() != sprite.height)
            std::abort(); // a sprite with frames has the bitmap of each
        const std::vector<uint8_t> file =
            PNG_EncodeRGBA(bitmap->GetScanLine(0, nullptr, nullptr), sprite.width, sprite.height);
        int againWidth = 0, againHeight = 0;
        uint8_t* again = ReadPNGFile(file.data(), file.size(), &againWidth, &againHeight, false);
        if (again == nullptr || againWidth != sprite.width || againHeight != sprite.height) std::abort();
        MemoryManager_Free(again);
    }
    sprite.Free();
    GR_Texture_FreeAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    // A refused JPEG raises its library's message: with errors muted it only notes it.
    g_CodeErrorsMuted = true;
    GR_Batch_SetObserver(FuzzBatch_Read);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int width = -1, height = -1;
    uint8_t* pixels = Decode(data[0], data + 1, size - 1, &width, &height);
    g_CodeErrorSeen = false;
    if (pixels == nullptr) return 0;
    if (width <= 0 || height <= 0) std::abort();
    uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height) * 4; ++i)
        sum += pixels[i];
    s_sink = s_sink + sum;
    UseAsSprite(pixels, width, height, static_cast<uint8_t>(data[0] >> 2));
    MemoryManager_Free(pixels);
    return 0;
}
