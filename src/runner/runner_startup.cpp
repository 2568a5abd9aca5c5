/*
 * Brings a game run up step by step and takes it down again. Runner_StartUp runs StartUpSteps
 * under a handler for script exceptions: the file is loaded, its header is read, the window and
 * graphics open unless headless, and then the main data and global variables follow. A step that
 * fails ends the sequence with exit code 1 and undoes nothing itself. What was opened is
 * remembered in s_mainWindow and s_graphicsStarted, from which Runner_StopStartUp knows what to
 * release.
 */
#include "runner/runner_startup.h"

#include "base/console.h"
#include "base/crc32.h"
#include "base/loader_console.h"
#include "base/memory_manager.h"
#include "base/timing.h"
#include "loader/game_data.h"
#include "loader/runner_load_game.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "room/room_table.h"
#include "runner/error_show.h"
#include "runner/runner_chunks.h"
#include "runner/unhandled_exception.h"
#include "runtime/async_load.h"
#include "runtime/builtin_variables.h"
#include "runtime/code_error.h"
#include "runtime/gc_thread.h"
#include "runtime/general_header.h"
#include "runtime/kvl_exception.h"
#include "runtime/ref_string.h"
#include "runtime/runner_settings.h"
#include "runtime/variable_global.h"

#include <string>

namespace {

// The window's size when the game's header gives none.
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 720;

PlatformWindow* s_mainWindow = nullptr;
bool s_graphicsStarted = false;

} // namespace

bool Runner_OpenMainWindow() {
    // The header's size counts only when both sides are positive: 1920 x 0 opens 1280 x 720, not
    // 1920 x 720.
    const bool headerSize = g_GeneralHeader.width > 0 && g_GeneralHeader.height > 0;
    const int width = headerSize ? static_cast<int>(g_GeneralHeader.width) : kDefaultWindowWidth;
    const int height = headerSize ? static_cast<int>(g_GeneralHeader.height) : kDefaultWindowHeight;
    std::string error;
    LoaderConsole().Output("Create Window\n");
    s_mainWindow = PlatformWindow_Open("Hornclash", width, height, &error);
    if (s_mainWindow == nullptr) {
        ReleaseConsole().Output("Failed to create mainwindow: %s\n", error.c_str());
        return false;
    }
    LoaderConsole().Output("Init Graphics\n");
    if (!Gpu_Init(s_mainWindow, &error)) {
        ReleaseConsole().Output("Init Graphics failed: %s\n", error.c_str());
        return false;
    }
    // Set only after Gpu_Init has succeeded. If it fails, the window stays in s_mainWindow, and
    // Runner_StopStartUp closes it without shutting down graphics that never started.
    s_graphicsStarted = true;
    return true;
}

namespace {

void RaiseOutOfMemory(const char* message, int) {
    Code_RaiseErrorText(message);
}

} // namespace

bool Runner_InitModules() {
    try {
        // Installed first, so that running out of memory in one of the later initialisers already
        // reaches the handler.
        MemoryManager_SetOutOfMemoryHandler(RaiseOutOfMemory);
        Timing_Init();
        CRC32_InitTable();
        Variable_BuiltIn_Init();
        Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr);
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    }
    return true;
}

namespace {

// The end of a failed load: a fault of the file is shown as a run-time error; the exit code is 1.
int LoadFailed() {
    // A load can also fail with no image or without a fault in it; then there is no text to show
    // and only the exit code tells.
    if (g_GameData.image != nullptr && g_GameData.image->Failed())
        Error_ShowText(g_GameData.image->Fault(), true);
    return 1;
}

int StartUpSteps() {
    RefCountedString_CreateMutex();
    if (!RunnerLoadGame()) return 1;
    LoaderConsole().Output("Get Resolution\n");
    if (!Runner_ReadHeaderChunks(*g_GameData.image)) return LoadFailed();
    // Must follow the header pass, because the window takes its size from g_GeneralHeader.
    if (!g_RunnerSettings.headless && !Runner_OpenMainWindow()) return 1;
    // The readers have to be in the table before LoadGameData walks the chunks, and the old rooms
    // must go before it too, since releasing them afterwards would drop the rooms just loaded.
    Runner_RegisterChunkReaders();
    Room_FreeResources();
    if (!LoadGameData()) {
        DebugConsole().Output("Failed to load the game\n");
        return LoadFailed();
    }
    ReleaseConsole().Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    return 0;
}

} // namespace

int Runner_StartUp() {
    try {
        return StartUpSteps();
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    }
}

PlatformWindow* Runner_GetMainWindow() {
    return s_mainWindow;
}

void Runner_StopStartUp() {
    GC_StopThread();
    // The graphics run on the main window, so they stop before it closes.
    if (s_graphicsStarted) Gpu_Shutdown();
    s_graphicsStarted = false;
    if (s_mainWindow != nullptr) PlatformWindow_Close(s_mainWindow);
    // Cleared so that a second call does not close the window again and Runner_GetMainWindow does
    // not hand out a closed one.
    s_mainWindow = nullptr;
}
