#include "runner/run/runner_startup.h"

#include "audio/builtins/audio_builtins.h"
#include "base/console/console.h"
#include "base/numbers/crc32.h"
#include "base/jobs/job_worker_pool.h"
#include "base/jobs/off_path.h"
#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"
#include "base/threads/thread.h"
#include "base/time/timing.h"
#include "builtins/highscore/highscore.h"
#include "debug/link/debug_link.h"
#include "gfx/draw/draw_state.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "input/input_step.h"
#include "input/legacy_recording.h"
#include "runner/window/input_devices.h"
#include "input/touch_points.h"
#include "instance/instances/pending_lists.h"
#include "storage/file_system.h"
#include "loader/game_data.h"
#include "loader/runner_load_game.h"
#include "platform/system/system_heap.h"
#include "room/background.h"
#include "room/builtins/camera_builtins.h"
#include "room/room_table.h"
#include "runner/functions/builtin_variable_lists.h"
#include "runner/errors/error_show.h"
#include "runner/state/frame_state.h"
#include "runner/window/message_pump.h"
#include "runner/run/run_commands.h"
#include "runner/run/prepare_game.h"
#include "runner/run/run_transitions.h"
#include "runner/run/runner_chunks.h"
#include "runner/window/runner_graphics.h"
#include "runner/window/splash.h"
#include "runner/errors/unhandled_exception.h"
#include "runner/window/window_create.h"
#include "runner/state/window_state.h"
#include "runtime/values/code_error.h"
#include "loader/general_header.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/ref_string.h"
#include "room/run_globals.h"
#include "runner/state/runner_options.h"
#include "runtime/state/runner_settings.h"
#include "runtime/registries/variable_global.h"
#include "script/vm/vm_debugger.h"
#include "sprite/font/font_sdf.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_table.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "base/memory/memory_manager_control.h"
#include "runner/state/runner_version.h"

namespace {

// The window's size when the game's header gives none.
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 720;
constexpr int kSplashFrames = 5;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

JobWorkerPool* s_jobWorkerPool = nullptr;

void RaiseOutOfMemory(const char* message, int) {
    Code_RaiseErrorText(message);
}

// The end of a failed load: a fault of the file is shown as a run-time error; the exit code is 1.
void LoadFailed() {
    if (g_GameData.image != nullptr && g_GameData.image->Failed())
        Error_ShowText(g_GameData.image->Fault(), true);
    Run_ExitCode = 1;
}

// The job workers and the texture load manager that hands them page decoding.
void StartJobWorkers() {
    if (s_jobWorkerPool == nullptr) {
        s_jobWorkerPool = new JobWorkerPool();
        s_jobWorkerPool->Init();
        // Work is sent off the main thread's path only to workers that run. A worker whose thread
        // could not be made would keep the jobs given to it for ever: then none is used, and pages
        // are decoded on the main thread.
        if (s_jobWorkerPool->Start())
            JobOffPath_SetPool(s_jobWorkerPool);
        else
            s_jobWorkerPool->Stop();
    }
    g_TextureLoadManager.Init(s_jobWorkerPool->WorkerCount() > 0 ? s_jobWorkerPool : nullptr);
}

// "Create Window" and "Init Graphics": false when either fails (memory refused for the sprites' textures
// included).
bool OpenMainWindow() {
    const bool headerSize = g_GeneralHeader.width > 0 && g_GeneralHeader.height > 0;
    const int width = headerSize ? static_cast<int>(g_GeneralHeader.width) : kDefaultWindowWidth;
    const int height = headerSize ? static_cast<int>(g_GeneralHeader.height) : kDefaultWindowHeight;
    LoaderConsole().Output("Create Window\n");
    Window_CreateMain(width, height);
    if (g_Window.handle == nullptr) return false;
    LoaderConsole().Output("Init Graphics\n");
    LoaderConsole().Output("GR_D3D_Init()\n");
    if (!Runner_Graphics().initDevice(g_Window.handle)) return false;
    LoaderConsole().Output("Background_InitTextures()\n");
    Background_InitTextures();
    LoaderConsole().Output("Sprite_InitTextures()\n");
    return Sprite_InitTextures();
}

// Five frames of the splash image with texture interpolation on, each cleared to opaque black first.
void ShowSplash() {
    if (g_RunnerSettings.headless || g_Window.handle == nullptr || !Splash_Exists()) return;
    const RunnerGraphics& graphics = Runner_Graphics();
    const bool interpolation = GR_D3D_GetTexInterpolation();
    GR_D3D_SetTexInterpolation(true);
    for (int frame = 0; frame < kSplashFrames; ++frame) {
        graphics.beginFrame();
        GR_D3D_Clear(kOpaqueBlack, 1.0f, 1);
        // Graphics that cannot draw the image show nothing worth waiting for.
        if (!graphics.drawSplash(frame)) break;
        graphics.endFrame(true);
        Splash_FrameDrawn();
        Runner_ProcessMessages();
        GR_Batch_Flush();
    }
    GR_D3D_SetTexInterpolation(interpolation);
    graphics.drawSplash(-1);
    Splash_Free();
}

// Skeleton sprites that failed to load are reported once, after the start, as one run-time error.
void ReportSkeletonErrors() {
    const int32_t count = Sprite_SkeletonErrorCount();
    if (count <= 0) return;
    Code_RaiseError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further "
                    "errors",
                    count, Sprite_LastSkeletonError());
}

void StartUpSteps() {
    // The thread-local slot of the process (a relaunch keeps it): 1 on the main thread, null on every
    // thread that Thread::Start makes.
    if (g_ThreadTlsSlot < 0) g_ThreadTlsSlot = Thread_TlsAlloc();
    if (g_ThreadTlsSlot >= 0) Thread_TlsSetValue(g_ThreadTlsSlot, reinterpret_cast<void*>(1));
    LoaderConsole().Output("Create Error Form\n");
    StartJobWorkers();
    MemoryManager_Enable();
    LoaderConsole().Output(
        "\n***************************************\n*     Zorlik Games Runner v%d.%d(%d)[r%d]    "
        "*\n***************************************\t \n",
        kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
    RefCountedString_CreateMutex();
    if (!RunnerLoadGame()) return LoadFailed();
    LoaderConsole().Output("Get Resolution\n");
    if (!Runner_ReadHeaderChunks(*g_GameData.image)) return LoadFailed();
    if (!g_RunnerSettings.headless && !OpenMainWindow()) {
        Run_ExitCode = 1;
        return;
    }
    LoaderConsole().Output("IO Init\n");
    IO_Init();
    IO_Legacy_Open(g_RunnerOptions.recordPath, g_RunnerOptions.playbackPath);
    Runner_StartInputDevices();
    LoaderConsole().Output("Process Messages\n");
    Runner_ProcessMessages();
    LoaderConsole().Output("Splash!\n");
    ShowSplash();
    LoaderConsole().Output("Start Frame\n");
    Runner_Graphics().beginFrame();
    LoaderConsole().Output("Part Create Textures\n");
    Particle_CreateTextures();
    LoaderConsole().Output("Debug Init Remote Interface\n");
    Debug_Start();
    LoaderConsole().Output("VM Init\n");
    VM_Init();
    LoaderConsole().Output("Create Load Form\n");
    LoaderConsole().Output("Do The Work\n");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Particle_Init();
    Runner_RegisterChunkReaders();
    Room_PrepareGameData();
    if (!LoadGameData()) {
        DebugConsole().Output("Failed to load the game\n");
        return LoadFailed();
    }
    Font_SetupSDFShader();
    ReleaseConsole().Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    Debug_WaitForDebugger();
    ReleaseConsole().Output("PrepareGame()\n");
    if (!PrepareGame()) return;
    ReleaseConsole().Output("Run_Start\n");
    Run_Start();
    Audio_PostSystemStatus();
}

} // namespace

bool Runner_InitModules() {
    try {
        MemoryManager_SetOutOfMemoryHandler(RaiseOutOfMemory);
        Timing_Init();
        CRC32_InitTable();
        std::memset(g_IOTouchPoints, 0, sizeof g_IOTouchPoints);
        SystemHeap_MergeFreedBlocks();
        MemoryManager_Enable();
        Platform_InitTempFolder();
        GR_Draw_InitCircleTable();
        Window_InitModule();
        Run_ResetGlobals();
        Run_ResetFrameState();
        Run_ResetGameEndScripts();
        HighScore_Clear();
        Runner_RegisterBuiltinVariables();
        ChangedInstanceList.Clear();
        DepthChangedList.Clear();
        Camera_InitFunctions();
        Runner_ProcessMessages();
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
    return true;
}

void Runner_StartUp() {
    try {
        StartUpSteps();
        ReportSkeletonErrors();
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
}

JobWorkerPool* Runner_GetJobWorkerPool() {
    return s_jobWorkerPool;
}

void Runner_StopJobWorkerPool() {
    g_TextureLoadManager.pool = nullptr;
    JobOffPath_SetPool(nullptr);
    delete s_jobWorkerPool;
    s_jobWorkerPool = nullptr;
}
