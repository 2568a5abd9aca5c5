#include "runner/run/runner_shutdown.h"

#include "audio/audio_system.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "builtins/assets/asset_tags.h"
#include "builtins/ds/ds_tables.h"
#include "debug/link/debug_link.h"
#include "debug/profiler.h"
#include "gfx/builtins/gif_builtins.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format_table.h"
#include "gfx/video/video_player.h"
#include "input/input_step.h"
#include "instance/events/timeline.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/motion_planning/mp_grid.h"
#include "instance/path/path_table.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/file_builtins.h"
#include "io/dialog/input_query.h"
#include "io/highscore_file.h"
#include "io/input_recorder.h"
#include "io/net/net_table.h"
#include "loader/game_data.h"
#include "loader/language.h"
#include "physics/physics_fixture.h"
#include "room/background.h"
#include "room/camera/camera_manager.h"
#include "room/carried_instances.h"
#include "room/game_state/game_state.h"
#include "room/room_table.h"
#include "rollback/rollback_frame_step.h"
#include "room/run_globals.h"
#include "runner/errors/error_show.h"
#include "runner/errors/unhandled_exception.h"
#include "runner/time/time_source.h"
#include "runner/run/command_line.h"
#include "runner/state/runner_options.h"
#include "runner/state/window_state.h"
#include "runner/window/input_devices.h"
#include "runner/window/runner_graphics.h"
#include "runner/window/window_create.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/qx_object.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/state/runner_settings.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/extensions/dll_function.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_setup.h"
#include "script/code/vm_source_lines.h"
#include "script/vm/vm_buffer.h"
#include "sequence/curves/anim_curve.h"
#include "sprite/font/font_table.h"
#include "sprite/font/text.h"
#include "sprite/sprite.h"
#include "storage/game_paths.h"
#include "storage/working_folder.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr size_t kCommandLineSize = 4096;
} // namespace

void Runner_CloseIO() {
    try {
        IO_End();
        // The last report names built-ins and code records: before the shut-down frees them.
        g_Profiler.Finish();
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
}

void Runner_ShutDown() {
    try {
        g_Profiler.Shutdown();
        (void)HighScore_Save(); // a failed write keeps the old file: nothing is shown at shut-down
        Debug_Shutdown();
        Network_Shutdown();
        // A rollback session's saved states go with this game; a relaunched game starts without it.
        Rollback_ResetSession();
        // Before the functions and scripts their callbacks name: none fires into a relaunched game.
        TimeSource_FreeAll();
        Function_FreeTable();
        // The collector's thread may still be freeing buses and effect structs, which leave the bus
        // registry that Audio_Quit deletes.
        GC_WaitForThread();
        Audio_Quit();
        Room_FreeAll();
        CPhysicsFixture::DeleteAll();
        Background_FreeNames();
        CCameraManager::ResetAll();
        Instance_DeleteAll();
        Run_FreePersistentInstances();
        ObjectLists_Free();
        // Instances that a sweep handed to the collector's thread leave their objects' lists when
        // the thread frees them: the objects go only after that.
        GC_WaitForThread();
        Object_Free();
        Path_Free();
        TimeLine_Free();
        AnimCurve_FreeAll();
        MPGrid_FreeAll();
        GR_Text_Free();
        Font_Free();
        Sprite_FreeNames();
        Texture_FreePages();
        Texture_FreeEmbeddedImages();
        TextureGroup_Free();
        TexturePageEntry_ClearRegistry();
        Particle_FreeAll();
        GR_Texture_FreeAll();
        Video_Shutdown();
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        Shader_FreeAll();
        Script_Free();
        Code_FreeTable(); // the code records of the rooms' placed instances
        Extension_FreeSetup();
        Extension_FreePackages();
        DLL_FreeAll();
        Variable_BuiltIn_Free();
        LoadSave_CloseAllFiles();
        InputQuery_DropEnded();
        TagManager_Reset();
        Language_Free();
        Runner_FreeGameData();
        // Keyed by addresses inside the game's data and its code: both are gone now.
        VMDebugInfo_FreeLineMaps();
        VMBuffer_FreeRegistry();
        g_TextureLoadManager.Clear();
        if (g_Window.handle != nullptr) Runner_Graphics().shutdown();
        DeviceShader_FreeAll();
        Window_Destroy();
        Gif_FreeAll();
        Runner_StopInputDevices();
        IO_Recorder_Reset();
        Buffer_FreeAll();
        // The global object and the root container go: the collection below frees what they held,
        // and a relaunched game starts from a global object of its own.
        GC_FlushAndFree();
        DS_FreeAll();
        GC_FullCollect();
        GC_ResetGenerations();
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
}

bool Runner_Relaunch() {
    RunnerOptions& options = g_RunnerOptions;
    if (options.exitFilePath == nullptr) return false;
    char commandLine[kCommandLineSize];
    // The path must come back whole from the line: cut short, or with a '"' that ends its quotes early,
    // it would name another file.
    const int length = std::snprintf(commandLine, sizeof commandLine, "-game \"%s\"", options.exitFilePath);
    if (length < 0 || static_cast<size_t>(length) >= sizeof commandLine ||
        std::strchr(options.exitFilePath, '"') != nullptr) {
        ReleaseConsole().Output("Not running the exit file: its path does not fit the command line (%zu "
                                "characters, at most %zu and no '\"')\n",
                                std::strlen(options.exitFilePath), kCommandLineSize - 9);
        MemoryManager_Free(options.exitFilePath);
        options.exitFilePath = nullptr;
        return false;
    }
    Runner_SetCommandLine(commandLine);
    g_ErrorIgnore = false;
    MemoryManager_Free(options.exitFilePath);
    options.exitFilePath = nullptr;
    IO_ResetSavePrePend();
    return true;
}

void Run_FreeGlobals() {
    Run_ReleaseGlobals();
    MemoryManager_Free(g_RunnerSettings.gameFilePath);
    g_RunnerSettings.gameFilePath = nullptr;
    IO_ResetGameFolder();
    MemoryManager_Free(g_WorkingFolder);
    g_WorkingFolder = nullptr;
    // A load queued in the last step would otherwise be applied to the next run's buffer of its index.
    GameState_ClearQueue();
    GC_FullCollect();
    GC_FlushReleases();
    GC_FreeRecycledObjects();
}
