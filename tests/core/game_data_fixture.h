// Resets the loader's process-wide state around each test and holds the image under test.
#pragma once

#include "core/asset_tags.h"
#include "core/game_data.h"
#include "core/general_header.h"
#include "core/language.h"
#include "core/options.h"
#include "core/runner_settings.h"
#include "datawin/image.h"
#include "datawin/loader_run.h"
#include "debug/console.h"
#include "debug/debug_overlay.h"
#include "runtime/gc_thread.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"
#include "script/code_function.h"
#include "script/code_variable.h"
#include "script/script_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class GameDataTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        DataWin_ResetLoader();
        GC_FlushAndFree(); // as at shut-down: each test's first load makes its own global object
        DebugConsole().SetAvailable(false);
    }

    // Holds the file as the loader's image and answers it.
    static CDataImage& Hold(const std::vector<uint8_t>& bytes) {
        GameData_SetImage(DataWin_ToImage(bytes).release());
        return *g_GameData.image;
    }

    // Both passes over the file; true when both succeed.
    static bool LoadBoth(const std::vector<uint8_t>& bytes) {
        return DataWin_RunLoader(bytes.data(), bytes.size());
    }

    // The fault that the held image kept, or "" when it has none.
    static std::string LoadFault() {
        const char* fault = g_GameData.image != nullptr ? g_GameData.image->Fault() : nullptr;
        return fault != nullptr ? fault : "";
    }
};
