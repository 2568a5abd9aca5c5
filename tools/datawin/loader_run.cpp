/*
 * Takes a file's bytes through the loader's two passes and clears the global state that a load
 * leaves behind. DataWin_RunLoader resets nothing itself, so DataWin_ResetLoader has to run
 * between loads that must not affect each other. A run that fails in one of the passes leaves its
 * image set until then.
 */
#include "datawin/loader_run.h"

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "builtins/assets/asset_tags.h"
#include "debug/debug_overlay.h"
#include "instance/instances/instance.h"
#include "instance/path/path_table.h"
#include "loader/game_data.h"
#include "loader/general_header_chunk.h"
#include "loader/language.h"
#include "loader/options_chunk.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/ref_array.h"
#include "script/extensions/extension_package.h"
#include "script/code/script_table.h"

#include <cstring>

void DataWin_ResetLoader() {
    Runner_FreeGameData();
    Path_Free();
    g_LoadedGame = LoadedGame{};
    Options_SetDefaults();
    g_OptionsIniOrientation = OptionsIniOrientation{};
    g_GeneralHeader = GeneralHeader{};
    g_ByteCodeVersion = 17;
    Script_Free();
    Extension_FreePackages();
    Function_FreeTable();
    Code_Variable_FreeTables();
    TagManager_Reset();
    Language_Free();
    // Has to come before the next line, which overwrites the pointer.
    MemoryManager_Free(g_RunnerSettings.gameFilePath);
    g_RunnerSettings = RunnerSettings{};
    g_SleepMargin = 10;
    g_ArrayCopyOnWrite = true;
    g_DebugOverlayFlags = 0;
    g_InstanceVariableSlotCount = 0;
}

bool DataWin_RunLoader(const uint8_t* bytes, size_t size, void (*beforeWalk)()) {
    // The image takes a 32-bit size, so larger inputs are refused before anything is allocated or
    // set.
    if (size >= UINT32_MAX) return false;
    // Exactly the file's bytes: a read one past them is an overflow that the sanitizers see.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size > 0 ? size : 1, __FILE__, __LINE__, true));
    if (block == nullptr) return false;
    // An empty input may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (size > 0) std::memcpy(block, bytes, size);
    // Both passes read through g_GameData, so the image is set first. For an empty input its size
    // is 0, although one byte was allocated.
    GameData_SetImage(new CDataImage(block, static_cast<uint32_t>(size)));
    if (!Runner_ReadHeaderChunks(*g_GameData.image)) return false;
    if (beforeWalk) beforeWalk();
    return LoadGameData_ProcessChunks(*g_GameData.image);
}
