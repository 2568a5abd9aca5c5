// Process entry, first cut: opens the main window and clears it every frame until the window is closed.
#include "core/process_entry.h"

#include "platform/gpu.h"
#include "platform/window.h"
#include "runtime/timing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
// Integer division gives 16666 microseconds, slightly under a true sixtieth of a second.
constexpr int64_t kFrameMicroseconds = 1000000 / 60;
constexpr float kClearColour[4] = {0.2f, 0.4f, 0.6f, 1.0f}; // #336699

void LogStep(const char* text) {
    std::fputs(text, stdout);
    // Flushed at once, so the last step reached is visible even if the next one ends the process.
    std::fflush(stdout);
}

} // namespace

int Process_Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Returns success before any timer, window or graphics set-up, so nothing needs releasing
        // on this path.
        if (std::strcmp(argv[i], "-headless") == 0) return 0;
    }
    Timing_Init();

    LogStep("Create Window\n");
    std::string error;
    PlatformWindow* window = PlatformWindow_Open("Hornclash", kWindowWidth, kWindowHeight, &error);
    if (window == nullptr) {
        std::printf("Failed to create mainwindow: %s\n", error.c_str());
        return 1;
    }
    LogStep("Init Graphics\n");
    if (!Gpu_Init(window, &error)) {
        std::printf("Init Graphics failed: %s\n", error.c_str());
        // The window is already open here, so it has to be closed before leaving.
        PlatformWindow_Close(window);
        return 1;
    }

    bool running = true;
    while (running) {
        const int64_t frameStart = Timing_GetMicroseconds();
        PlatformWindow_PumpEvents(window);
        WindowEvent event;
        // Drains the whole queue each frame. A close event only clears the flag, so the current
        // frame is still drawn and presented.
        while (PlatformWindow_NextEvent(window, &event)) {
            if (event.kind == WindowEventKind::Close) running = false;
        }
        Gpu_Clear(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
        Gpu_Present(window);
        // Sleeps for what is left of the frame: after 5000 microseconds of work, 11666 remain. The
        // value turns negative when the work overran.
        Timing_Sleep(kFrameMicroseconds - (Timing_GetMicroseconds() - frameStart), false);
    }

    // Torn down in reverse order of set-up, since graphics were initialised on this window.
    Gpu_Shutdown();
    PlatformWindow_Close(window);
    return 0;
}
