/*
 * Supplies the splash image's bytes, its place in the window and the pause between its frames,
 * without touching the graphics. The file is cached in globals from the first request until
 * Splash_Free, while the count of frames lives on for the whole process.
 */
#include "runner/window/splash.h"

#include <string>

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "storage/file_system.h"
#include "storage/game_paths.h"
#include "storage/load_save.h"

namespace {

constexpr int64_t kFramePause = 500000;

uint8_t* g_file = nullptr; // memory-manager block
uint32_t g_fileSize = 0;
bool g_fileRead = false;
int g_framesDrawn = 0; // process-wide: a restarted game does not show its first frame at once

std::string SplashPath() {
    return std::string(IO_GetGameFolder()) + "splash.png";
}

} // namespace

bool Splash_Exists() {
    return Platform_FileExists(SplashPath().c_str());
}

const uint8_t* Splash_GetFile(size_t* size) {
    // The flag records the attempt and not its success, so a missing file is not looked for again
    // on each frame.
    if (!g_fileRead) {
        g_file = LoadSave_ReadWholeFile(SplashPath().c_str(), &g_fileSize);
        g_fileRead = true;
    }
    *size = g_file != nullptr ? g_fileSize : 0;
    return *size != 0 ? g_file : nullptr;
}

SplashRect Splash_Fit(int clientWidth, int clientHeight, int imageWidth, int imageHeight) {
    const float width = static_cast<float>(clientWidth);
    const float height = static_cast<float>(clientHeight);
    SplashRect rect{0.0f, 0.0f, width, height};
    // Either height would be a divisor below, so a zero leaves the whole area as the answer.
    if (imageHeight == 0 || clientHeight == 0) return rect;
    const float windowAspect = width / height;
    const float imageAspect = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    if (windowAspect > imageAspect) {
        // A square image in a client area of 1600 x 900 has aspects 1 and 1.78, so the margin is
        // (1 - 0.5625) / 2 * 1600 = 350 and the image spans 350 to 1250.
        const float margin = (1.0f - imageAspect / windowAspect) / 2.0f * width;
        rect.left = margin;
        rect.right = width - margin;
    } else if (windowAspect < imageAspect) {
        const float margin = (1.0f - windowAspect / imageAspect) / 2.0f * height;
        rect.top = margin;
        rect.bottom = height - margin;
    }
    return rect;
}

int Splash_FrameDrawn() {
    if (g_framesDrawn > 0) Timing_SleepMicroseconds(kFramePause, false);
    return ++g_framesDrawn;
}

void Splash_Free() {
    MemoryManager_Free(g_file);
    g_file = nullptr;
    g_fileSize = 0;
    // Clearing the flag lets a later Splash_GetFile read the file again; g_framesDrawn is
    // deliberately not reset with it.
    g_fileRead = false;
}
