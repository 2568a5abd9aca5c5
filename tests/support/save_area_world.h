// A save area for tests: a temporary root holding the game's folder (also the working folder, as the
// game runs from it) and the user's data folder ($XDG_DATA_HOME), with the game named "Hornclash", so
// the save prefix is <root>/data/Hornclash/. Everything is restored afterwards. SaveArea can be mixed
// into another fixture (set up after it, torn down before it); SaveAreaWorld is the fixture alone.
#pragma once

#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "storage/game_paths.h"
#include "storage/sandbox_path.h"
#include "storage/working_folder.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

class SaveArea {
  protected:
    void SetUpSaveArea() {
        // Named after the test that runs; a program that is no test (a fuzz target) has its own.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::temp_directory_path() /
                 ("hc_save_" + std::to_string(::getpid()) + "_" + (test != nullptr ? test->name() : "program"));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "game");
        std::filesystem::create_directories(m_root / "data");
        m_root = std::filesystem::canonical(m_root);
        m_dataHome = std::make_unique<ScopedVariable>("XDG_DATA_HOME", (m_root / "data").c_str());
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(Game());
        m_gameFile = (Game() / "data.win").string();
        m_savedGame = g_LoadedGame;
        m_savedGameFile = g_RunnerSettings.gameFilePath;
        m_savedWorkingFolder = g_WorkingFolder;
        m_dataFolder = Game().string() + "/";
        g_WorkingFolder = m_dataFolder.data();
        g_RunnerSettings.gameFilePath = m_gameFile.data();
        g_LoadedGame.gameName = "Hornclash";
        g_LoadedGame.fileSandboxOff = false;
        IO_ResetSavePrePend();
    }

    void TearDownSaveArea() {
        std::filesystem::current_path(m_oldFolder);
        g_LoadedGame = m_savedGame;
        g_RunnerSettings.gameFilePath = m_savedGameFile;
        g_WorkingFolder = m_savedWorkingFolder;
        IO_ResetSavePrePend();
        SandboxPath_Clear(&g_SandboxReadList);
        SandboxPath_Clear(&g_SandboxWriteList);
        m_dataHome.reset();
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(m_root);
    }

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path Game() const { return m_root / "game"; }
    std::filesystem::path Prefix() const { return m_root / "data" / "Hornclash"; }

    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

  private:
    std::filesystem::path m_root;
    std::filesystem::path m_oldFolder;
    std::unique_ptr<ScopedVariable> m_dataHome;
    std::string m_gameFile;
    std::string m_dataFolder;
    LoadedGame m_savedGame;
    char* m_savedGameFile = nullptr;
    char* m_savedWorkingFolder = nullptr;
};

class SaveAreaWorld : public ::testing::Test, public SaveArea {
  protected:
    void SetUp() override { SetUpSaveArea(); }
    void TearDown() override { TearDownSaveArea(); }
};
