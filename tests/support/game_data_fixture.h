// Resets the loader's process-wide state around each test and holds the image under test.
#pragma once

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "builtins/assets/asset_tags.h"
#include "datawin/image.h"
#include "datawin/loader_run.h"
#include "debug/debug_overlay.h"
#include "loader/game_data.h"
#include "loader/game_options.h"
#include "loader/general_header.h"
#include "loader/language.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/runner_settings.h"
#include "runtime/gc/gc_thread.h"
#include "script/code/script_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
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

// A game data test with a temporary folder of its own, for files beside the game.
class GameFolderTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        m_folder = std::filesystem::temp_directory_path() /
                   ("game_folder_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        GameDataTest::TearDown();
    }

    // Writes the file into the folder and answers its path.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) const {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    std::string Write(const char* name, const std::string& text) const {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::filesystem::path m_folder;
};
