// The image decoders over any bytes: the first byte picks the reader (PNG, JPEG, GIF, or the engine's own
// texture-page format "fioq" and its bzip2 form "2zoq"), the rest is the file, as sprite_add and the
// texture pages hand it over. Each must decode or refuse every input without a crash, a read outside
// the bytes, or a block out of proportion to them (the run's allocation limit); every byte of a decoded
// image is read.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/image/gif_decode.h"
#include "gfx/image/jpeg_decode.h"
#include "gfx/image/png_decode.h"
#include "gfx/image/qoi_decode.h"
#include "runtime/values/code_error.h"

#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    // A refused JPEG raises its library's message: with errors muted it only notes it.
    g_CodeErrorsMuted = true;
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
    MemoryManager_Free(pixels);
    return 0;
}
