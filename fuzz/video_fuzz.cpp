// libFuzzer target of video playback: the input is written to a file that the player opens with the
// decoding back end, as video_open does, and shows as video_draw does: every few milliseconds the step's
// update runs and the latest frame, converted from YUY2, is written into the video surface on the drawing
// device (Mesa's software renderer on an offscreen window), whose pixels are then read back. Playing
// pauses, seeks into the middle and plays on, then closes and is released. Every pixel format the
// decoders give is converted to YUY2 rows, and frames of any size (odd widths too) are shown. Playing runs
// on the back end's threads at the real rate, so each input gets a short budget of wall time.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/builtin_shaders.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/texture_stages.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/video/video_player.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::string s_path;
volatile uint32_t s_sink = 0;

// Updates and shows the video for the budget, a step every few milliseconds; each shown surface has a
// pixel read back.
void Show(std::chrono::milliseconds budget) {
    const auto end = std::chrono::steady_clock::now() + budget;
    while (std::chrono::steady_clock::now() < end && Video_HasPlayer()) {
        Video_Update();
        const int32_t surface = Video_DrawToSurface();
        if (surface >= 0) {
            const CTexture* record = GR_Texture_GetInfo(GR_Surface_GetTexture(surface));
            if (record == nullptr) std::abort(); // a surface answered has its texture
            if (uint8_t* pixel = GR_Texture_ReadPixelsExt(record->texture, 0, 0, 1, 1)) {
                s_sink = s_sink + pixel[0];
                MemoryManager_Free(pixel);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char path[] = "/tmp/hc_video_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    s_path = path;
    std::atexit([] { std::remove(s_path.c_str()); });
    // The drawing device, as the runner brings it up for a window of 64 x 48.
    std::string error;
    PlatformWindow* window = PlatformWindow_Open("video fuzz", 64, 48, &error);
    if (window == nullptr || !Gpu_Init(window, &error)) {
        std::fprintf(stderr, "video fuzz: no drawing device: %s\n", error.c_str());
        std::abort();
    }
    GR_D3D_DeviceCreated(64, 48);
    GR_D3D_SetMaxTextureSize();
    GR_D3D_CreateBuiltinShaders();
    GR_D3D_CreateDefaultTextures(64, 48);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        FILE* file = std::fopen(s_path.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
    Video_Open(s_path.c_str());
    Video_SetVolume(0.5);
    Show(std::chrono::milliseconds(50));
    Video_Pause();
    s_sink = s_sink + static_cast<uint32_t>(Video_GetStatus());
    const double duration = Video_GetDuration(), position = Video_GetPosition();
    if (!(duration >= 0) || !(position >= 0)) std::abort();
    if (Video_CanSeek()) Video_SeekTo(duration / 2);
    Video_Resume();
    Show(std::chrono::milliseconds(50));
    Video_Close();
    Show(std::chrono::milliseconds(20));
    Video_Shutdown();
    return 0;
}
