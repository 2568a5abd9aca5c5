// Resets the loader's process-wide state around each test and holds the image under test.
#pragma once

#include "core/asset_tags.h"
#include "core/game_data.h"
#include "core/general_header.h"
#include "core/language.h"
#include "core/options.h"
#include "core/runner_settings.h"
#include "datawin/image.h"
#include "debug/console.h"
#include "debug/debug_overlay.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"
#include "script/code_function.h"
#include "script/code_variable.h"
#include "script/script_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class GameDataTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        Runner_FreeGameData();
        Options_SetDefaults();
        g_OptionsIniOrientation = OptionsIniOrientation{};
        g_GeneralHeader = GeneralHeader{};
        g_ByteCodeVersion = 17;
        Script_Free();
        Function_FreeTable();
        Code_Variable_FreeTables();
        MemoryManager_Free(g_RunnerSettings.gameFilePath);
        g_RunnerSettings = RunnerSettings{};
        g_SleepMargin = 10;
        g_DebugOverlayFlags = 0;
        TagManager_Reset();
        Language_Free();
        DebugConsole().SetAvailable(false);
    }

    // Holds the file as the loader's image and answers it.
    static CDataImage& Hold(const std::vector<uint8_t>& bytes) {
        GameData_SetImage(DataWin_ToImage(bytes).release());
        return *g_GameData.image;
    }

    // Both passes over the file; true when both succeed.
    static bool LoadBoth(const std::vector<uint8_t>& bytes) {
        CDataImage& image = Hold(bytes);
        return Runner_ReadHeaderChunks(image) && LoadGameData_ProcessChunks(image);
    }
};
