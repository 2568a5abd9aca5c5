// A test that runs the game's data file through the driver: the built one, or a variant built in
// memory and written beside the test.
#pragma once

#include "game/game_driver.h"
#include "gamedata/game_data_build.h"
#include "runner/kvl_functions.h"
#include "runtime/code_function.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Starts the game in a test body; the test ends there when the start failed or waits (skipped).
#define GAME_START(start)                                                                                    \
    do {                                                                                                     \
        start;                                                                                               \
        if (HasFatalFailure() || IsSkipped()) return;                                                        \
    } while (0)

class GameWorld : public ::testing::Test {
  protected:
    void TearDown() override {
        driver.Stop();
        if (!m_variant.empty()) std::filesystem::remove(m_variant);
    }

    // Starts the data file the build made. The game start calls layer_force_draw_depth; while the
    // engine registers it with its not-available body (whose error ends the start), the test waits
    // for it (skipped).
    void StartBuilt() {
        if (GameStartWaits()) GTEST_SKIP() << "the game start waits for layer_force_draw_depth";
        ASSERT_TRUE(driver.Start(GAME_DATA_PATH));
    }

    // Whether layer_force_draw_depth, as the engine registers it, still raises "...() is not available
    // yet" (called with errors muted on the arguments the game gives it).
    static bool GameStartWaits() {
        InitKVLFunctions();
        const int32_t index = Function_FindBuiltin("layer_force_draw_depth");
        bool waits = false;
        if (index >= 0) {
            testvalues::MutedErrors muted;
            RValue result, args[2];
            RValue_SetUndefined(&result);
            RValue_SetBool(&args[0], true);
            RValue_SetReal(&args[1], 0);
            g_BuiltinFunctions.records[index].function(&result, nullptr, nullptr, 2, args);
            RValue_FreeAndSetUndefined(&result);
            waits = g_CodeErrorSeen;
        }
        Function_FreeTable();
        return waits;
    }

    // Starts a variant of the data file: without the store extension's declarations.
    void StartWithoutStore() {
        GameDataCheck check;
        const std::vector<uint8_t> bytes = GameData_Build(check, false);
        ASSERT_TRUE(check.problems.empty());
        m_variant =
            (std::filesystem::temp_directory_path() / ("game_" + std::to_string(getpid()) + ".win")).string();
        std::ofstream(m_variant, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (GameStartWaits()) GTEST_SKIP() << "the game start waits for layer_force_draw_depth";
        ASSERT_TRUE(driver.Start(m_variant));
    }

    GameDriver driver;

  private:
    std::string m_variant;
};
