/*
 * Finds the splash image in the game folder, keeps its file bytes for the caller, works out where
 * it fits in the window and spaces out its frames. The bytes are read once and stay cached until
 * Splash_Free.
 */
#include "runner/splash.h"

#include <string>
#include <vector>

#include "io/file_system.h"
#include "io/platform_paths.h"
#include "platform/platform_files.h"
#include "base/timing.h"

namespace {

constexpr int64_t kFramePause = 500000;

std::vector<unsigned char> g_file;
bool g_fileRead = false;
int g_framesDrawn = 0; // process-wide: a restarted game does not show its first frame at once

std::string SplashPath() {
    return std::string(Platform_GetGameFolder()) + "splash.png";
}

} // namespace

bool Splash_Exists() {
    return Platform_FileExists(SplashPath().c_str());
}

const uint8_t* Splash_GetFile(size_t* size) {
    if (!g_fileRead) {
        PlatformFiles_ReadFile(SplashPath().c_str(), &g_file);
        // Set even when the read fails, so a missing file is tried once and then answers null with
        // size 0. The pointer given out ends with Splash_Free.
        g_fileRead = true;
    }
    *size = g_file.size();
    return g_file.empty() ? nullptr : g_file.data();
}

SplashRect Splash_Fit(int clientWidth, int clientHeight, int imageWidth, int imageHeight) {
    const float width = static_cast<float>(clientWidth);
    const float height = static_cast<float>(clientHeight);
    SplashRect rect{0.0f, 0.0f, width, height};
    // Avoids a division by zero in the aspects below; the whole client area is the answer.
    if (imageHeight == 0 || clientHeight == 0) return rect;
    const float windowAspect = width / height;
    const float imageAspect = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    if (windowAspect > imageAspect) {
        // The window is wider than the image, so bars go left and right. A square image in 1000 x
        // 500: (1 - 1/2) / 2 * 1000 = 250, so it spans 250 to 750.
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
    // The first call returns 1 at once; each later one sleeps half a second before it counts.
    if (g_framesDrawn > 0) Timing_SleepMicroseconds(kFramePause, false);
    return ++g_framesDrawn;
}

void Splash_Free() {
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    std::vector<unsigned char>().swap(g_file);
    g_fileRead = false;
}
