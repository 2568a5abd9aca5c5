/*
 * Checks how folder strings are formed: the game folder from the game file's path, the save prefix
 * from the game name and the XDG variables, and folder strings with their closing separator, along
 * with the program path. The first two depend on process-wide state, so HeaderScope saves what a
 * test changes and puts it back. A save prefix is kept once built, which is why
 * IO_ResetSavePrePend must run before a different one can be expected.
 */
#include "storage/game_paths.h"

#include <gtest/gtest.h>

#include "support/scoped_variable.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/rvalue.h"

namespace {

struct HeaderScope {
    LoadedGame saved = g_LoadedGame;
    char* gamePath = g_RunnerSettings.gameFilePath;
    ~HeaderScope() {
        g_LoadedGame = saved;
        g_RunnerSettings.gameFilePath = gamePath;
        // A prefix built from a test's game name would otherwise remain for the next test.
        IO_ResetSavePrePend();
    }
};

} // namespace

TEST(GamePaths, GameFolderIsThePathUpToItsLastSeparator) {
    HeaderScope scope;
    struct Case {
        const char* gameFile;
        const char* folder;
    } cases[] = {
        {"/games/horn/data.win", "/games/horn/"},
        {"/games/horn\\sub/data.win", "/games/horn\\sub/"}, // the last '/' wins over a later '\'
        {"C:\\games\\data.win", "C:\\games/"},
        {"data.win", "/"},
        {nullptr, "/"},
    };
    for (const Case& c : cases) {
        std::string path = c.gameFile ? c.gameFile : "";
        // The setting borrows the buffer of path, which lives for one round only.
        g_RunnerSettings.gameFilePath = c.gameFile ? path.data() : nullptr;
        EXPECT_STREQ(IO_GetGameFolder(), c.folder) << path;
    }
}

TEST(GamePaths, SavePrefixNeedsAGameNameAndIsKept) {
    HeaderScope scope;
    ScopedVariable data("XDG_DATA_HOME", "/data");
    ScopedVariable config("XDG_CONFIG_HOME", "/config");
    IO_ResetSavePrePend();

    g_LoadedGame.gameName = "";
    // The empty answer is not kept: the next call with a name builds a prefix without a reset.
    EXPECT_STREQ(IO_GetSavePrePend(), "");
    g_LoadedGame.gameName = "Hornclash";
    g_LoadedGame.roamingSave = false;
    EXPECT_STREQ(IO_GetSavePrePend(), "/data/Hornclash/");
    g_LoadedGame.roamingSave = true;
    EXPECT_STREQ(IO_GetSavePrePend(), "/data/Hornclash/"); // cached until reset

    IO_ResetSavePrePend();
    EXPECT_STREQ(IO_GetSavePrePend(), "/config/Hornclash/");
}

// The game's name from its data file is one folder inside the application data folder, whatever it
// holds: separators and the dot names cannot take the save area elsewhere.
TEST(GamePaths, TheGameNameIsOneFolderOfTheSavePrefix) {
    HeaderScope scope;
    ScopedVariable data("XDG_DATA_HOME", "/data");
    g_LoadedGame.roamingSave = false;
    // Separators become '_', and so do the dots of a name that is exactly "." or "..". Thus
    // "../.." turns into ".._..", an ordinary name whose dots can stay.
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"..", "/data/__/"},
        {".", "/data/_/"},
        {"../..", "/data/.._../"},
        {"/etc", "/data/_etc/"},
        {"a\\b", "/data/a_b/"},
        {"...", "/data/.../"},
        {"Horn.clash", "/data/Horn.clash/"},
    };
    for (const auto& c : cases) {
        IO_ResetSavePrePend();
        g_LoadedGame.gameName = c.name;
        EXPECT_STREQ(IO_GetSavePrePend(), c.prefix) << c.name;
    }
}

TEST(GamePaths, ProgramPathIsTheRunningTest) {
    // This is the file name of the test program, so renaming that program means changing it here.
    EXPECT_EQ(std::filesystem::path(IO_GetProgramPath()).filename(), "test_storage");
}

TEST(GamePaths, FolderStringsEndInOneSeparator) {
    const char* cases[][2] = {{"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"a\\b\\", "a\\b\\"}, {"", "/"}};
    for (auto& c : cases) {
        RValue value{};
        // Starting as undefined lets the kind check prove that the call stored a string.
        value.kind = RVK_UNDEFINED;
        VM_CreateFolderString(&value, c[0]);
        EXPECT_EQ(value.kind, RVK_STRING);
        EXPECT_STREQ(RValue_StringOrEmpty(&value), c[1]);
        RValue_Free(&value);
    }
}
