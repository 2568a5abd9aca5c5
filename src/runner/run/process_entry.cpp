#include "runner/run/process_entry.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/threads/thread.h"
#include "input/touch_points.h"
#include "platform/files/platform_files.h"
#include "platform/system/stop_signals.h"
#include "runner/errors/crash_report.h"
#include "runner/run/command_line.h"
#include "runner/run/install_order.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_frame.h"
#include "runner/run/run_transitions.h"
#include "runner/run/runner_shutdown.h"
#include "runner/run/runner_startup.h"
#include "runner/run/start_guard.h"
#include "runner/state/runner_state.h"
#include "runner/time/scheduler_resolution.h"
#include "runner/window/message_pump.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/qx_object.h"
#include "storage/at_file_move.h"
#include "storage/file_system.h"

#include <string>

namespace {

// The finest timer period the process asks for.
constexpr int kSchedulerResolutionMs = 1;

// Files of the working folder whose names hold '@' move into the sub-folders they name.
void MoveAtFilesOfTheWorkingFolder() {
    const MemoryManagerPtr<char> folder(Platform_GetCurrentDirectory());
    if (folder != nullptr && *folder.get() != '\0') Runner_MoveAtFiles(folder.get());
}

void MainLoop() {
    while (Runner_Running) {
        IO_SnapshotTouchPoints();
        Run_Frame();
        Runner_ProcessMessages();
    }
}

// One run of a game file; true when another is due (-exit). The first run reads the program's
// arguments (argc > 0), a restart the command line that Runner_Relaunch left.
bool RunOnce(int argc, const char* const* argv) {
    bool crashReports = false;
    Runner_GuardStart([&] {
        Runner_SetDefaultGameFile(PlatformFiles_GetExecutableFolder().c_str());
        if (argc > 0)
            Runner_ParseArguments(argc, argv);
        else
            Runner_ParseCommandLine(Runner_GetCommandLine());
        crashReports = Runner_InstallCrashHandlers();
        Runner_MakeGameFileAbsolute();
    });
    Runner_InitModules();
    Runner_SetSchedulerResolution(kSchedulerResolutionMs);
    Runner_QuitSeen = false;
    Runner_StartUp();
    // A window closed while the game was starting ends it before its first frame.
    if (Runner_QuitSeen) Runner_Running = false;
    if (!g_RunnerSettings.headless) MainLoop();
    if (!Runner_Running) Run_GameEnd();
    Runner_CloseIO();
    Runner_PostQuit();
    Runner_ShutDown();
    bool again = false;
    Runner_GuardStart([&] { again = Runner_Relaunch(); });
    Run_FreeGlobals();
    Runner_Running = false;
    // A run over is no longer anyone's to report: the crash handlers come back with the next parse.
    if (crashReports) Runner_RemoveCrashHandlers();
    return again;
}

} // namespace

int Process_Main(int argc, char** argv) {
    // A save cut by a file-size limit then answers false and keeps the old file.
    PlatformFiles_KeepWritesFromSignalling();
    PlatformStopSignals_Install();
    Run_ExitCode = 0;
    Thread_RecordMainThread();
    Runner_GuardStart([&] {
        Runner_InstallHooks();
        Runner_SetCommandLine(Runner_JoinArguments(argc, argv).c_str());
        MoveAtFilesOfTheWorkingFolder();
    });
    for (bool first = true; RunOnce(first ? argc : 0, argv); first = false) {
    }

    // Undoing the resolution logs it and restores the sleep margin.
    if (Runner_GetSchedulerResolution() >= 0) Runner_SetSchedulerResolution(0);
    GC_StopThread();
    // The objects kept for reuse go with the process, those the thread left on the chain included.
    GC_FlushReleases();
    GC_FreeRecycledObjects();
    // Variable ids keep their names until the process ends.
    Code_Variable_FreeTables();
    Runner_StopJobWorkerPool();
    // The process is over: nothing may raise a script error for it any more.
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    return Run_ExitCode;
}
