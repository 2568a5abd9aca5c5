// Process entry: finds the game file from the program's folder and the command line, starts the
// game run, and keeps the main window alive until it is closed.
#include "runner/process_entry.h"

#include "base/console.h"
#include "base/memory_manager.h"
#include "base/thread.h"
#include "base/timing.h"
#include "io/at_file_move.h"
#include "io/file_system.h"
#include "platform/gpu.h"
#include "platform/platform_files.h"
#include "platform/window.h"
#include "runner/command_line.h"
#include "runner/crash_report.h"
#include "runner/runner_hooks.h"
#include "runner/runner_startup.h"
#include "runner/scheduler_resolution.h"
#include "runtime/runner_settings.h"

#include <cstdint>
#include <string>

namespace {

constexpr int64_t kFrameMicroseconds = 1000000 / 60;
// The finest timer period the process asks for.
constexpr int kSchedulerResolutionMs = 1;
constexpr float kClearColour[4] = {0.2f, 0.4f, 0.6f, 1.0f}; // #336699

// Clears the window every frame until it is asked to close.
void RunWindowLoop(PlatformWindow* window) {
    bool running = true;
    while (running) {
        const int64_t frameStart = Timing_GetMicroseconds();
        PlatformWindow_PumpEvents(window);
        WindowEvent event;
        while (PlatformWindow_NextEvent(window, &event)) {
            if (event.kind == WindowEventKind::Close) running = false;
        }
        Gpu_Clear(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
        Gpu_Present(window);
        Timing_Sleep(kFrameMicroseconds - (Timing_GetMicroseconds() - frameStart), false);
    }
}

// Files of the working folder whose names hold '@' move into the sub-folders they name.
void MoveAtFilesOfTheWorkingFolder() {
    char* folder = IO_GetCurrentDirectory();
    if (folder != nullptr && *folder != '\0') Runner_MoveAtFiles(folder);
    MemoryManager_Free(folder);
}

} // namespace

int Process_Main(int argc, char** argv) {
    Thread_RecordMainThread();
    Runner_InstallHooks();
    MoveAtFilesOfTheWorkingFolder();
    Runner_SetDefaultGameFile(PlatformFiles_GetExecutableFolder().c_str());
    Runner_ParseCommandLine(argc, argv);
    const bool crashReports = Runner_InstallCrashHandlers();
    Runner_MakeGameFileAbsolute();
    Runner_InitModules();
    Runner_SetSchedulerResolution(kSchedulerResolutionMs);

    int exitCode = 0;
    if (g_RunnerSettings.gameFilePath != nullptr) {
        exitCode = Runner_StartUp();
    } else if (!g_RunnerSettings.headless) {
        // Without a game file there is nothing to load: the window runs alone.
        if (!Runner_OpenMainWindow()) exitCode = 1;
    }
    if (exitCode == 0 && !g_RunnerSettings.headless && Runner_GetMainWindow() != nullptr)
        RunWindowLoop(Runner_GetMainWindow());
    Runner_StopStartUp();

    const int resolution = Runner_GetSchedulerResolution();
    if (resolution >= 0) {
        DebugConsole().Output("Unsetting previous scheduler resolution of %d\n", resolution);
        Runner_SetSchedulerResolution(0);
    }
    // The run is over: nothing may raise a script error or write a crash report for it any more.
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    if (crashReports) Runner_RemoveCrashHandlers();
    return exitCode;
}
