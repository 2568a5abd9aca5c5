/*
 * Checks how command-line tokens become runner settings, how a default game file is picked up, and
 * how a relative game path is made absolute. The settings are globals, so the fixture restores
 * known values around a test and the table test does so again for each row. Parse hands the tokens
 * to the parser, and Changed turns the resulting globals into one line of text, so a row also
 * fails when an option alters a setting the row does not name.
 */
#include "runner/command_line.h"

#include "base/memory_manager.h"
#include "base/timing.h"
#include "debug/debug_overlay.h"
#include "runtime/gc_state.h"
#include "runtime/runner_settings.h"
#include "script/code.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        // Both path strings are freed before the struct is overwritten, because the assignment
        // drops the pointers to them. The four globals below the struct are not part of it and
        // need their own reset.
        MemoryManager_Free(g_RunnerSettings.gameFilePath);
        MemoryManager_Free(g_RunnerSettings.minidumpFolder);
        g_RunnerSettings = RunnerSettings{};
        g_SleepMargin = 10;
        g_DebugOverlayFlags = 0;
        g_EventExecutionOff = false;
        g_GC.headless = false;
    }

    // The program name, then the tokens.
    static void Parse(std::vector<const char*> tokens) {
        // The parser takes an argv-style array, so index 0 must hold a program name. The vector is
        // a copy, which leaves the caller's row unchanged for the failure message.
        tokens.insert(tokens.begin(), "hornclash");
        Runner_ParseCommandLine(static_cast<int>(tokens.size()), tokens.data());
    }

    // Every setting the parse can change that differs from its default, in a fixed order.
    static std::string Changed() {
        const RunnerSettings& s = g_RunnerSettings;
        std::string text;
        // A space goes before each item but the first, so a parse that changes nothing gives an
        // empty string.
        auto add = [&](bool changed, const std::string& item) {
            if (changed) text += (text.empty() ? "" : " ") + item;
        };
        // The item text is built before add looks at its flag, so the null check has to sit in the
        // argument itself: a std::string cannot be made from a null pointer.
        add(s.gameFilePath != nullptr, std::string("game=") + (s.gameFilePath ? s.gameFilePath : ""));
        add(s.debugMark, "debug");
        add(g_DebugOverlayFlags != 0, "overlay=" + std::to_string(g_DebugOverlayFlags));
        add(s.trace, "trace");
        add(s.noErrors, "noerrors");
        add(g_EventExecutionOff, "oldexec");
        add(s.inAWindow, "inawindow");
        add(s.minidump, "minidump");
        add(s.fullMinidump, "fullminidump");
        add(s.minidumpFolder != nullptr,
            std::string("minidumpdir=") + (s.minidumpFolder ? s.minidumpFolder : ""));
        add(s.storePlatform, "steam");
        // The headless flag is kept in the settings and in the collector. The extra word makes a
        // row fail when only one of them is set.
        add(s.headless != g_GC.headless, "collector-disagrees");
        add(s.headless, "headless");
        add(s.sleepMarginFromCommandLine || g_SleepMargin != 10,
            "sleepmargin=" + std::to_string(g_SleepMargin));
        add(s.vertexBufferMethodFromCommandLine || s.vertexBufferMethod != 0,
            "vb=" + std::to_string(s.vertexBufferMethod));
        add(s.manualVsyncFromCommandLine || s.manualVsync, "manualvsync");
        return text;
    }
};

struct ParseCase {
    std::vector<const char*> tokens;
    const char* changed;
};

} // namespace

TEST_F(CommandLineTest, OptionsSetTheirSettings) {
    // -debug takes effect only while no game file is known, so a -game before it leaves it off.
    // -output uses up the next token and -profiledump the next two, which leaves only -trace to
    // act in the row that combines them. Overlay flags add up: 2 from -debug and 16 from
    // -audiodebug give 18. A margin too large for an int stops at 2147483647.
    const ParseCase cases[] = {
        {{}, ""},
        {{"-game", "/games/a.win"}, "game=/games/a.win"},
        {{"-game", "/games/a.win", "-game", "/games/b.win"}, "game=/games/b.win"},
        {{"-game", "/my games/data.win"}, "game=/my games/data.win"},
        {{"-debug"}, "debug overlay=2"},
        {{"-debug", "-game", "/a.win"}, "game=/a.win debug overlay=2"},
        {{"-game", "/a.win", "-debug"}, "game=/a.win"},
        {{"-Debug", "-HEADLESS", "-game=/a.win", "--game", "/a.win"}, ""},
        {{"stray", "-noerrors", "tokens"}, "noerrors"},
        {{"-headless", "-game"}, "headless"},
        {{"-headless", "-profiledump", "/p.txt"}, "headless"},
        {{"-output", "-headless", "-profiledump", "/p.txt", "-noerrors", "-trace"}, "trace"},
        {{"-sleepmargin", "5"}, "sleepmargin=5"},
        {{"-sleepmargin", "-3"}, "sleepmargin=-3"},
        {{"-sleepmargin", "7ms"}, "sleepmargin=7"},
        {{"-sleepmargin", "many"}, "sleepmargin=0"},
        {{"-sleepmargin", "99999999999"}, "sleepmargin=2147483647"},
        {{"-sleepmargin"}, ""},
        {{"-multivb"}, "vb=1"},
        {{"-multivb", "-novb"}, "vb=2"},
        {{"-manualvsync"}, "manualvsync"},
        {{"-minidumpdir", "/d1", "-minidumpdir", "/d2"}, "minidumpdir=/d2"},
        {{"-trace", "-noerrors", "-oldexec", "-inawindow", "-minidump", "-fullminidump", "-steam",
          "-headless", "-audiodebug"},
         "overlay=16 trace noerrors oldexec inawindow minidump fullminidump steam headless"},
        {{"-debug", "-audiodebug"}, "debug overlay=18"},
    };
    for (const ParseCase& c : cases) {
        // The parse itself resets only some settings, so without this call one row's -headless
        // would show up in the next.
        Reset();
        Parse(c.tokens);
        std::string line;
        for (const char* token : c.tokens)
            line += std::string(token) + " ";
        EXPECT_EQ(Changed(), c.changed) << line;
    }
}

// A parse starts from the reset list only: settings outside it stay as an earlier parse left them.
TEST_F(CommandLineTest, EachParseResetsItsListOnly) {
    // After the second parse, debug, window mode, old execution and the overlay flags (18 before)
    // are back at their defaults, while noerrors, headless and the margin of 4 survive.
    Parse({"-debug", "-inawindow", "-oldexec", "-audiodebug", "-headless", "-noerrors", "-sleepmargin", "4"});
    Parse({"-trace"});
    EXPECT_EQ(Changed(), "trace noerrors headless sleepmargin=4");
}

TEST_F(CommandLineTest, DataWinBesideTheProgramIsTheDefaultGameFile) {
    const fs::path folder = fs::temp_directory_path() / ("command_line_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string programFolder = folder.string() + "/";

    Runner_SetDefaultGameFile(programFolder.c_str());
    EXPECT_EQ(g_RunnerSettings.gameFilePath, nullptr);

    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next lookup.
    std::ofstream(folder / "data.win") << "FORM";
    Runner_SetDefaultGameFile(programFolder.c_str());
    ASSERT_NE(g_RunnerSettings.gameFilePath, nullptr);
    EXPECT_EQ(std::string(g_RunnerSettings.gameFilePath), (folder / "data.win").string());
    // A game file beside the program is known before the parse: -debug stays off.
    Parse({"-debug"});
    EXPECT_FALSE(g_RunnerSettings.debugMark);
    fs::remove_all(folder);
}

TEST_F(CommandLineTest, RelativeGameFileBecomesAbsolute) {
    const std::string current = fs::current_path().string();
    Parse({"-game", "games/a.win"});
    Runner_MakeGameFileAbsolute();
    // The root folder already ends in a slash, so no second one is expected there.
    EXPECT_EQ(std::string(g_RunnerSettings.gameFilePath),
              current + (current == "/" ? "" : "/") + "games/a.win");

    Parse({"-game", "/abs/a.win"});
    Runner_MakeGameFileAbsolute();
    EXPECT_STREQ(g_RunnerSettings.gameFilePath, "/abs/a.win");

    Reset();
    Runner_MakeGameFileAbsolute();
    EXPECT_EQ(g_RunnerSettings.gameFilePath, nullptr);
}
