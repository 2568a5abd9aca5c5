#include "loader/options_chunk.h"
#include "support/game_data_fixture.h"

#include "datawin/debug_info.h"
#include "datawin/header_chunks.h"
#include "datawin/writer.h"
#include "loader/debug_info_file.h"
#include "loader/runner_load_game.h"
#include "runtime/state/loaded_game.h"
#include "script/code/debug_info.h"
#include "storage/show_message.h"
#include "storage/working_folder.h"
#include "support/heap_countdown.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class RunnerLoadGameTest : public GameFolderTest {
  protected:
    void TearDown() override {
        MemoryManager_Free(g_WorkingFolder);
        g_WorkingFolder = nullptr;
        GameFolderTest::TearDown();
    }

    static void UseGameFile(const std::string& path) {
        g_RunnerSettings.gameFilePath =
            static_cast<char*>(MemoryManager_Alloc(path.size() + 1, __FILE__, __LINE__, true));
        std::memcpy(g_RunnerSettings.gameFilePath, path.c_str(), path.size());
    }

    static std::vector<uint8_t> Game() {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        return w.Finish();
    }
};

} // namespace

TEST_F(RunnerLoadGameTest, ReadsTheGameFileWhole) {
    const std::vector<uint8_t> game = Game();
    const std::string path = Write("data.win", game);
    UseGameFile(path);
    ASSERT_TRUE(RunnerLoadGame());
    ASSERT_NE(g_GameData.image, nullptr);
    EXPECT_EQ(
        std::vector<uint8_t>(g_GameData.image->Bytes(), g_GameData.image->Bytes() + g_GameData.image->Size()),
        game);
    EXPECT_EQ(std::string(g_WorkingFolder), m_folder.string() + "/");
    EXPECT_TRUE(Runner_ReadHeaderChunks(*g_GameData.image));
    EXPECT_TRUE(LoadGameData());
    EXPECT_STREQ(g_GameData.optionsPath, (m_folder / "options.ini").c_str());
    EXPECT_EQ(g_GameData.optionsIni, nullptr);
    EXPECT_STREQ(g_LoadedGame.gameName, "Game");
    // Freed with the game: the names that pointed into its image go with it.
    Runner_FreeGameData();
    EXPECT_EQ(g_LoadedGame.gameName, nullptr);
    EXPECT_EQ(g_LoadedGame.displayName, nullptr);
}

std::vector<std::string> g_loadBoxes;

// A game file that cannot be read is reported on the console and, unless headless, in a message box.
TEST_F(RunnerLoadGameTest, WithoutAGameTheLoadEnds) {
    g_RunnerSettings.headless = true;
    EXPECT_FALSE(RunnerLoadGame());

    const PlatformMessageBox savedBox = g_PlatformMessageBox;
    g_PlatformMessageBox = [](const char*, const char* text, const char* const*, int) {
        g_loadBoxes.emplace_back(text);
        return 0;
    };
    const std::string missing = (m_folder / "missing.win").string();
    for (const bool headless : {true, false}) {
        g_loadBoxes.clear();
        g_RunnerSettings.headless = headless;
        UseGameFile(missing);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(RunnerLoadGame());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("FAILED to load File " + missing + "\n"), std::string::npos);
        EXPECT_NE(output.find("Unable to find game!!: " + missing + "\n"), std::string::npos);
        EXPECT_EQ(g_GameData.image, nullptr);
        EXPECT_EQ(g_loadBoxes, headless ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Unable to find game!!: " + missing});
        MemoryManager_Free(g_RunnerSettings.gameFilePath);
        g_RunnerSettings.gameFilePath = nullptr;
    }
    g_PlatformMessageBox = savedBox;
    g_RunnerSettings.headless = true;
}

TEST_F(RunnerLoadGameTest, OptionsIniBesideTheGameIsApplied) {
    UseGameFile(Write("data.win", Game()));
    Write("options.ini", std::string("[Windows]\nSleepMargin=20\n[DEFAULT]\nOrientPortrait=True\n"));
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(g_SleepMargin, 20);
    EXPECT_EQ(g_OptionsIniOrientation.portrait, 1);
    ASSERT_NE(g_GameData.optionsIni, nullptr);
    // The settings read from options.ini outlive the main walk's option defaults.
    ASSERT_TRUE(Runner_ReadHeaderChunks(*g_GameData.image));
    ASSERT_TRUE(LoadGameData());
    EXPECT_EQ(g_OptionsIniOrientation.portrait, 1);
    EXPECT_EQ(g_SleepMargin, 20);
}

TEST_F(RunnerLoadGameTest, DebugInformationBesideTheGameIsKept) {
    UseGameFile(Write("game.win", Game()));
    CDataWinWriter debug;
    DataWin_WriteDebugInfo(debug, {1, 0, 7}, {{'A', 0}, {'B', 0}});
    Write("game.qxdebug", debug.Finish());
    ASSERT_TRUE(RunnerLoadGame());
    ASSERT_NE(Code_GetDebugInfo(0), nullptr);
    EXPECT_EQ(Code_GetDebugInfo(0)[0], 'B');
    EXPECT_EQ(Code_GetDebugInfo(1)[0], 'A');
    EXPECT_EQ(Code_GetDebugInfo(2), nullptr); // entry 7 does not exist
    EXPECT_EQ(Code_GetDebugInfo(3), nullptr);
    EXPECT_EQ(Code_GetDebugInfo(-1), nullptr);
    Runner_FreeGameData();
    EXPECT_EQ(Code_GetDebugInfo(0), nullptr);
}

TEST_F(RunnerLoadGameTest, DamagedDebugInformationIsDropped) {
    UseGameFile(Write("game.win", Game()));
    CDataWinWriter debug;
    debug.BeginChunk("DBGI");
    debug.U32(0x40000000); // a map far larger than the file
    debug.EndChunk();
    Write("game.qxdebug", debug.Finish());
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(Code_GetDebugInfo(0), nullptr);
    EXPECT_EQ(g_DebugInfo.image, nullptr);
}

namespace {

class RunnerLoadGameRefusals : public RunnerLoadGameTest {
  protected:
    // What a load keeps, freed: the game (its image retired and then freed too), its path and the
    // working folder.
    static void FreeLoad() {
        Runner_FreeGameData();
        Runner_FreeGameData();
        MemoryManager_Free(g_RunnerSettings.gameFilePath);
        g_RunnerSettings.gameFilePath = nullptr;
        MemoryManager_Free(g_WorkingFolder);
        g_WorkingFolder = nullptr;
    }
};

} // namespace

// Memory refused for the image of a file read whole, the game's or its debug information's, frees the
// file's block with it: a refused load keeps nothing.
TEST_F(RunnerLoadGameRefusals, ARefusedImageKeepsNoFileBlock) {
    const std::string path = Write("game.win", Game());
    CDataWinWriter debug;
    DataWin_WriteDebugInfo(debug, {1, 0, 7}, {{'A', 0}, {'B', 0}});
    Write("game.qxdebug", debug.Finish());
    UseGameFile(path);
    ASSERT_TRUE(RunnerLoadGame()); // what the first load caches for the runs after it
    ASSERT_NE(g_DebugInfo.image, nullptr);
    FreeLoad();
    bool loaded = false;
    heapcountdown::EachRefusalFrom([&] { UseGameFile(path); }, [&] { loaded = RunnerLoadGame(); },
                                   [&](const heapcountdown::Run& run) {
                                       if (!run.refused) {
                                           EXPECT_TRUE(loaded);
                                       }
                                       loaded = false;
                                       FreeLoad();
                                   });
}

// The same with an options file beside the game: a refusal while it is read keeps neither its text nor
// a file already deleted (which the game data's release would delete again).
TEST_F(RunnerLoadGameRefusals, ARefusedOptionsFileKeepsNothing) {
    const std::string path = Write("data.win", Game());
    Write("options.ini", std::string("[Windows]\nSleepMargin=20\n"));
    UseGameFile(path);
    ASSERT_TRUE(RunnerLoadGame());
    ASSERT_NE(g_GameData.optionsIni, nullptr);
    FreeLoad();
    bool loaded = false;
    heapcountdown::EachRefusalFrom([&] { UseGameFile(path); }, [&] { loaded = RunnerLoadGame(); },
                                   [&](const heapcountdown::Run& run) {
                                       if (!run.refused) {
                                           EXPECT_TRUE(loaded);
                                           EXPECT_NE(g_GameData.optionsIni, nullptr);
                                       }
                                       loaded = false;
                                       FreeLoad();
                                   });
}
