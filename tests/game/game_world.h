// A test that runs the game's data file through the driver: the built one, or a variant built in
// memory and written beside the test.
#pragma once

#include "game/game_driver.h"
#include "game/game_functions.h"
#include "gamedata/game_data_build.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/run_pending.h"
#include "runner/run/run_commands.h"
#include "runtime/state/runner_settings.h"
#include "storage/working_folder.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Starts the game in a test body; the test ends there when the start failed.
#define GAME_START(start)                                                                                    \
    do {                                                                                                     \
        start;                                                                                               \
        if (HasFatalFailure()) return;                                                                       \
    } while (0)

class GameWorld : public ::testing::Test {
  protected:
    void TearDown() override {
        driver.Stop();
        if (!m_variant.empty()) std::filesystem::remove(m_variant);
    }

    // Starts the data file the build made.
    void StartBuilt() { ASSERT_TRUE(driver.Start(GAME_DATA_PATH)); }

    // Starts a variant of the data file: without the store extension's declarations.
    void StartWithoutStore() { ASSERT_TRUE(StartVariant(false)); }
    // Starts the data file the build made from a folder of its own, where no store library lies beside it.
    void StartWithoutLibrary() { ASSERT_TRUE(StartVariant(true)); }

    // Writes the data file (with or without the store's declarations) to a temporary folder and starts
    // it; true once it runs.
    bool StartVariant(bool withStore) {
        WriteVariant(std::filesystem::temp_directory_path(), withStore, {});
        return driver.Start(m_variant);
    }
    // Writes the data file with what a test adds to it beside the one the build made (where the store
    // library lies) and starts it; true once it runs.
    bool StartWithExtras(const GameDataExtras& extras, uint32_t seed, DriverAudio audio) {
        return driver.Start(WriteWithExtras(extras), seed, {}, audio);
    }
    // Writes that data file only; its path.
    const std::string& WriteWithExtras(const GameDataExtras& extras) {
        WriteVariant(std::filesystem::path(GAME_DATA_PATH).parent_path(), true, extras);
        return m_variant;
    }

    // Moves onto room point (x, y), presses and releases the left button, a frame each.
    void Click(int32_t x, int32_t y) {
        driver.MoveMouse(x, y);
        driver.Frames(1);
        driver.Press();
        driver.Frames(1);
        driver.Release();
        driver.Frames(1);
    }

    // The body that the game's function table binds to event (type, subtype) of object, or null.
    static PFUNC_EVENT EventBody(int32_t object, int32_t type, int32_t subtype) {
        for (int32_t n = 0; n < kGameFunctionCount; ++n) {
            const GameCodeEntry& entry = Game_CodeEntry(n);
            if (entry.object == object && entry.eventType == type && entry.eventSubtype == subtype)
                return entry.event;
        }
        return nullptr;
    }

    // The sprite that instance's Draw event asks for, run directly once the test has taken the sprites
    // it could draw out of the table (Sprite_Delete): the draw raises "Unable to render sprite %d" for
    // it. -1 when the draw raised no such error.
    static int32_t SpriteAskedFor(CInstance* instance) {
        const PFUNC_EVENT draw = EventBody(instance->object_index, EVENT_DRAW, 0);
        if (draw == nullptr) return -1;
        const std::string error = testvalues::ErrorOf([&] { draw(instance, instance); });
        int32_t sprite = -1;
        if (std::sscanf(error.c_str(), "Unable to render sprite %d", &sprite) != 1) return -1;
        return sprite;
    }

    GameDriver driver;

  private:
    // Writes the data file into the folder as the variant, removed when the test ends.
    void WriteVariant(const std::filesystem::path& folder, bool withStore, const GameDataExtras& extras) {
        GameDataCheck check;
        const std::vector<uint8_t> bytes = GameData_Build(check, withStore, extras);
        EXPECT_TRUE(check.problems.empty());
        m_variant = (folder / ("game_" + std::to_string(getpid()) + ".win")).string();
        std::ofstream(m_variant, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string m_variant;
};

// A game run in a save area of the test's own, empty at the start.
class GameInSaveArea : public GameWorld, public SaveArea {
  protected:
    void SetUp() override {
        SetUpSaveArea();
        // The driver's start names the game file and its folder.
        g_RunnerSettings.gameFilePath = nullptr;
        g_WorkingFolder = nullptr;
        Run_PendingRoomAction = RUN_ACTION_NONE; // an earlier run may have ended with game_end
    }
    void TearDown() override {
        GameWorld::TearDown();
        TearDownSaveArea();
    }
};
