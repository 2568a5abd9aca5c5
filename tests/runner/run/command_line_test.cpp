/*
 * Feeds command lines to the runner's parser and compares the global settings that result. Most
 * tests go through Parse, which joins tokens into one line as the process entry does, and Changed,
 * which turns every non-default setting into one line of text, so a case also fails when an option
 * touches a setting it should leave alone. The other tests cover the tokenizer, the joining of
 * arguments, the token length limit, the default and the absolute game path, and refused memory.
 * The settings are process-wide, so Reset has to bring them back to their defaults between cases.
 */
#include "runner/run/command_line.h"

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "debug/debug_overlay.h"
#include "debug/link/debug_link.h"
#include "runner/state/runner_options.h"
#include "runtime/state/runner_settings.h"
#include "runtime/gc/gc_state.h"
#include "script/code/code.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reset runs on both sides of a test: before it, because other tests in the program may have
// changed the globals, and after it, to free the path copies.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Has to cover every setting that Changed reports. One left out here would carry over from one
    // table case into the next.
    static void Reset() {
        const RunnerOptions& o = g_RunnerOptions;
        // The path copies are owned by the settings, so they are freed before the structures are
        // overwritten; afterwards the pointers would be lost. A new option that keeps a path
        // belongs in this list.
        for (char* path : {g_RunnerSettings.gameFilePath, o.minidumpFolder, o.exitFilePath, o.folder, o.debugPath,
                           o.recordPath, o.playbackPath, o.profileDumpPath})
            MemoryManager_Free(path);
        g_RunnerSettings = RunnerSettings{};
        g_RunnerOptions = RunnerOptions{};
        // Changed compares with the same 10, so the two places have to agree.
        g_SleepMargin = 10;
        g_DebugOverlayFlags = 0;
        g_EventExecutionOff = false;
        g_GC.headless = false;
        // frameWorkEnabled is the opposite of headless, and Changed checks that the pair stays
        // that way.
        g_GC.frameWorkEnabled = true;
        Debug_Options() = DebugLinkOptions{};
    }

    // The program name, then the tokens, joined as the process entry joins its arguments.
    static void Parse(std::vector<const char*> tokens) {
        tokens.insert(tokens.begin(), "hornclash");
        // The joined string is a temporary that lives until the end of this statement, so its
        // characters stay valid for the whole parse.
        Runner_ParseCommandLine(Runner_JoinArguments(static_cast<int>(tokens.size()), tokens.data()).c_str());
    }

    // Every setting the parse can change that differs from its default, in a fixed order.
    static std::string Changed() {
        const RunnerSettings& s = g_RunnerSettings;
        const RunnerOptions& o = g_RunnerOptions;
        std::string text;
        // Puts one blank between items and none in front, so two changes read as "trace noerrors".
        auto add = [&](bool changed, const std::string& item) {
            if (changed) text += (text.empty() ? "" : " ") + item;
        };
        // The item is built even when nothing changed, so a null path has to be replaced by ""
        // before it is appended; appending a null pointer is undefined. The other paths below do
        // the same.
        add(s.gameFilePath != nullptr, std::string("game=") + (s.gameFilePath ? s.gameFilePath : ""));
        add(s.debugMark, "debug");
        add(g_DebugOverlayFlags != 0, "overlay=" + std::to_string(g_DebugOverlayFlags));
        add(s.trace, "trace");
        add(s.noErrors, "noerrors");
        add(g_EventExecutionOff, "oldexec");
        add(s.inAWindow, "inawindow");
        add(o.minidump, "minidump");
        add(o.fullMinidump, "fullminidump");
        add(o.minidumpFolder != nullptr,
            std::string("minidumpdir=") + (o.minidumpFolder ? o.minidumpFolder : ""));
        add(s.storePlatform, "steam");
        // Appears when the collector's copy of headless differs from the setting, or when its
        // frame work is not the opposite of it. No expected text contains it, so each comparison
        // checks this agreement as well.
        add(s.headless != g_GC.headless || s.headless == g_GC.frameWorkEnabled, "collector-disagrees");
        add(s.headless, "headless");
        // The flag counts on its own: a margin of 10 given on the command line would still be
        // listed, though it equals the default.
        add(s.sleepMarginFromCommandLine || g_SleepMargin != 10,
            "sleepmargin=" + std::to_string(g_SleepMargin));
        add(s.vertexBufferMethodFromCommandLine || s.vertexBufferMethod != 0,
            "vb=" + std::to_string(s.vertexBufferMethod));
        add(s.manualVsyncFromCommandLine || s.manualVsync, "manualvsync");
        add(o.exitFilePath != nullptr, std::string("exit=") + (o.exitFilePath ? o.exitFilePath : ""));
        add(o.folder != nullptr, std::string("dir=") + (o.folder ? o.folder : ""));
        add(o.debugPath != nullptr, std::string("debugpath=") + (o.debugPath ? o.debugPath : ""));
        add(o.recordPath != nullptr, std::string("record=") + (o.recordPath ? o.recordPath : ""));
        add(o.playbackPath != nullptr, std::string("playback=") + (o.playbackPath ? o.playbackPath : ""));
        add(o.profileDumpPath != nullptr, std::string("profiledump=") +
                                              (o.profileDumpPath ? o.profileDumpPath : "") + "," +
                                              std::to_string(o.profileDumpSeconds));
        add(o.byteCodeTrace, "vmtrace");
        add(s.extensionsOff, "ext");
        add(s.noAudio, "noaudio");
        add(s.networkDebug, "networkdebug");
        add(o.noDirectInput, "nodirectinput");
        add(o.wallpaper, "wallpaper");
        add(o.softwareRenderer, "software");
        // Listed only when both fields are set, so an option that sets just one of them fails its
        // case.
        add(o.intelAdapter && o.intelAdapterChosen, "intel");
        add(o.vanillaGraphics, "vanillaGFX");
        add(o.compressTextures, "compresstextures");
        add(o.runTest, "runTest");
        const DebugLinkOptions& debugger = Debug_Options();
        add(debugger.enabled, "debugger=" + std::to_string(debugger.port));
        add(debugger.waitForDebugger, "debuggerwait");
        // A negative port means that no ping was asked for.
        add(debugger.pingPort >= 0, "debuggerping=" + std::to_string(debugger.pingPort));
        return text;
    }
};

// The tokens leave out the program name, which Parse puts in front; changed is the text that
// Changed has to give.
struct ParseCase {
    std::vector<const char*> tokens;
    const char* changed;
};

} // namespace

// Option names match exactly and with their case, and unknown tokens are passed over. An option
// takes the next token as its argument even if that looks like an option: after -minidumpdir,
// -headless is a folder name and headless stays off. With too few arguments left the option does
// nothing, as with -profiledump and a path but no seconds.
TEST_F(CommandLineTest, OptionsSetTheirSettings) {
    // The overlay values are flags that add up: -debug gives 2, -audiodebug 16, both 18. -debug
    // works only while no game file is known, so its place before or after -game matters. Numbers
    // are read from their leading digits: 7ms gives 7, many gives 0, and 99999999999 stops at
    // 2147483647. Port 70000 is above 65535, the highest port, and leaves the debugger off.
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
        {{"-headless", "-profiledump", "/p.txt", "12"}, "headless profiledump=/p.txt,12"},
        {{"-minidumpdir", "-headless", "-profiledump", "/p.txt", "x", "-noerrors", "-trace"},
         "trace noerrors minidumpdir=-headless profiledump=/p.txt,0"},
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
        {{"-exit", "/b.win", "-dir", "/d", "-qxdebugpath", "/q", "-record", "/r", "-playback", "/p"},
         "exit=/b.win dir=/d debugpath=/q record=/r playback=/p"},
        {{"-vmtrace", "-ext", "-noaudio", "-networkdebug", "-nodirectinput", "-wallpaper", "-software",
          "-intel", "-vanillaGFX", "-compresstextures", "-runTest"},
         "vmtrace ext noaudio networkdebug nodirectinput wallpaper software intel vanillaGFX "
         "compresstextures "
         "runTest"},
        {{"-debugger", "0"}, "debugger=0"},
        {{"-debugger", "6502", "-debuggerwait", "-debuggerping", "6510"},
         "debugger=6502 debuggerwait debuggerping=6510"},
        {{"-debugger", "70000", "-debuggerping", "0"}, ""},
    };
    for (const ParseCase& c : cases) {
        // Needed in each round, since a parse does not bring every setting back to its default.
        Reset();
        Parse(c.tokens);
        // The tokens are joined only for the failure message, to show which case went wrong.
        std::string line;
        for (const char* token : c.tokens)
            line += std::string(token) + " ";
        EXPECT_EQ(Changed(), c.changed) << line;
    }
}

// A parse starts from the reset list only: settings outside it stay as an earlier parse left them.
TEST_F(CommandLineTest, EachParseResetsItsListOnly) {
    // The first parse sets settings of both kinds: those a new parse resets, such as debug, the
    // overlay flags, ext and the record path, and those it leaves alone.
    Parse({"-debug", "-inawindow", "-oldexec", "-audiodebug", "-headless", "-noerrors", "-sleepmargin", "4",
           "-ext", "-record", "/r", "-playback", "/p", "-noaudio", "-exit", "/b.win", "-wallpaper"});
    Parse({"-trace"});
    // Only trace comes from the second parse. The headless that stayed still agrees with the
    // collector's flags, or collector-disagrees would be listed.
    EXPECT_EQ(Changed(), "trace noerrors headless sleepmargin=4 exit=/b.win wallpaper");
}

// The tokenizer: blanks are every byte below '!' and, outside quotes, every byte of 0x80 or above; a
// quote toggles quoting and is dropped; an empty rest leaves the position where it was.
TEST_F(CommandLineTest, TokensFollowTheBlankAndQuoteRules) {
    // The empty pair of quotes gives a real token with no text, unlike the end of the line. The
    // two bytes of é are both above 0x80: bare, they split the name into caf and .win; in quotes
    // they are kept. A quote that is never closed runs to the end of the line.
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"my games/a b.win\" next", {"my games/a b.win", "next"}},
        {"ab\"c d\"ef", {"abc def"}},
        {"\"\" x", {"", "x"}},
        {"caf\xC3\xA9.win", {"caf", ".win"}},
        {"\"caf\xC3\xA9.win\"", {"caf\xC3\xA9.win"}},
        {"\"open to the end", {"open to the end"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tokens;
        size_t position = 0;
        for (;;) {
            const size_t next = Runner_NextToken(position, c.line);
            // An unmoved position is the only sign of the end. An empty token cannot serve as one,
            // because a pair of quotes gives an empty token too and still moves the position on.
            if (next == position) {
                // At the end the token buffer is empty as well and does not keep the last token.
                EXPECT_STREQ(Runner_Token(), "") << c.line;
                break;
            }
            position = next;
            tokens.emplace_back(Runner_Token());
        }
        EXPECT_EQ(tokens, c.tokens) << c.line;
    }
}

// Arguments are joined so that each stays one token: the parameter list gives them back as they were.
TEST_F(CommandLineTest, JoinedArgumentsComeBackWhole) {
    // Without quotes the path would break at its blank and at the bytes of é, and the empty
    // argument would vanish, leaving the wrong count.
    const std::vector<const char*> argv = {"/opt/hornclash", "-game", "/my games/\xC3\xA9t\xC3\xA9.win", "",
                                           "-x"};
    Runner_ParseCommandLine(Runner_JoinArguments(static_cast<int>(argv.size()), argv.data()).c_str());
    // The count includes the program name, which is parameter 0.
    ASSERT_EQ(Args_GetCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(Args_GetString(i), argv[static_cast<size_t>(i)]);
    // An index just past the end or below zero gives an empty string, not a null pointer.
    EXPECT_STREQ(Args_GetString(5), "");
    EXPECT_STREQ(Args_GetString(-1), "");
    EXPECT_STREQ(g_RunnerSettings.gameFilePath, "/my games/\xC3\xA9t\xC3\xA9.win");
}

// A token longer than the 4,095-character buffer is refused with a message and never overflows it;
// an option whose argument is refused has no effect.
TEST_F(CommandLineTest, AnOverlongTokenIsRefused) {
    // The two lengths sit on either side of the limit: 4095 characters still fit and 4096 do not.
    const std::string longest(RUNNER_TOKEN_MAX, 'a');
    const std::string tooLong(RUNNER_TOKEN_MAX + 1, 'b');
    const std::string line = "-game " + tooLong + " -noerrors -minidumpdir " + longest;
    testing::internal::CaptureStdout();
    Runner_ParseCommandLine(line.c_str());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Command-line argument of 4096 characters ignored: the limit is 4095\n");
    // The refused token was the argument of -game, so the path stays null and the parse goes on
    // with the options behind it.
    EXPECT_EQ(g_RunnerSettings.gameFilePath, nullptr);
    EXPECT_TRUE(g_RunnerSettings.noErrors);
    ASSERT_NE(g_RunnerOptions.minidumpFolder, nullptr);
    EXPECT_EQ(std::string(g_RunnerOptions.minidumpFolder), longest);
    // The four are -game, -noerrors, -minidumpdir and the longest token.
    EXPECT_EQ(Args_GetCount(), 4); // the refused token is not kept
}

TEST_F(CommandLineTest, DataWinBesideTheProgramIsTheDefaultGameFile) {
    const fs::path folder = fs::temp_directory_path() / ("command_line_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The folder is handed over with its closing slash, and the expected path below has just one
    // slash before data.win.
    const std::string programFolder = folder.string() + "/";

    Runner_SetDefaultGameFile(programFolder.c_str());
    // Without a data.win in the folder the path stays null, so a missing file does not become the
    // default.
    EXPECT_EQ(g_RunnerSettings.gameFilePath, nullptr);

    // The stream is a temporary, so the file is written and closed before the next statement looks
    // for it.
    std::ofstream(folder / "data.win") << "FORM";
    Runner_SetDefaultGameFile(programFolder.c_str());
    ASSERT_NE(g_RunnerSettings.gameFilePath, nullptr);
    EXPECT_EQ(std::string(g_RunnerSettings.gameFilePath), (folder / "data.win").string());
    // A game file beside the program is known before the parse: -debug stays off.
    Parse({"-debug"});
    // This is the rule from the options table, where -debug after -game has no effect, here with a
    // path that did not come from the command line.
    EXPECT_FALSE(g_RunnerSettings.debugMark);
    fs::remove_all(folder);
}

TEST_F(CommandLineTest, RelativeGameFileBecomesAbsolute) {
    const std::string current = fs::current_path().string();
    Parse({"-game", "games/a.win"});
    Runner_MakeGameFileAbsolute();
    // The current folder and the path are joined with one slash: from /work the result is
    // /work/games/a.win, and from the root /games/a.win, not //games/a.win.
    EXPECT_EQ(std::string(g_RunnerSettings.gameFilePath),
              current + (current == "/" ? "" : "/") + "games/a.win");

    // A path that already starts at the root stays as it is.
    Parse({"-game", "/abs/a.win"});
    Runner_MakeGameFileAbsolute();
    EXPECT_STREQ(g_RunnerSettings.gameFilePath, "/abs/a.win");

    // With no game file there is nothing to complete, and the pointer has to stay null instead of
    // becoming the bare current folder.
    Reset();
    Runner_MakeGameFileAbsolute();
    EXPECT_EQ(g_RunnerSettings.gameFilePath, nullptr);
}

// A path copy that memory refuses with a null answer fails the parse (std::bad_alloc, which the entry
// reports as the out-of-memory error) and keeps the earlier path, rather than running on without one.
TEST_F(CommandLineTest, ARefusedPathCopyFailsTheParseAndKeepsTheEarlierPath) {
    // Makes the earlier path: old.win, completed with the current folder.
    const auto setOld = [] {
        Parse({"-game", "old.win"});
        Runner_MakeGameFileAbsolute();
    };
    setOld();
    // Copied into a string of its own, because the block behind the pointer is freed before the
    // walk begins.
    const std::string old = g_RunnerSettings.gameFilePath;
    // The walk counts the blocks from no path on: each prepare makes the earlier one, each check frees.
    MemoryManager_Free(g_RunnerSettings.gameFilePath);
    g_RunnerSettings.gameFilePath = nullptr;
    // The first function sets up the earlier path, the second is the step under test, and the
    // third looks at the result of each run, whether it completed or was refused.
    heapcountdown::EachRefusalFrom(setOld,
                                   [] {
                                       // There are two chances to fail here. If the parse fails,
                                       // the old path has to remain; if completing the path fails,
                                       // the parse has already stored the relative new.win.
                                       Parse({"-game", "new.win"});
                                       Runner_MakeGameFileAbsolute();
                                   },
                                   [&](const heapcountdown::Run& run) {
                                       // Whatever was refused, a path has to be there; null would
                                       // mean that the old one was dropped before its replacement
                                       // existed.
                                       ASSERT_NE(g_RunnerSettings.gameFilePath, nullptr);
                                       // Taken as a copy, because the block itself is freed at the
                                       // end of this check.
                                       const std::string path = g_RunnerSettings.gameFilePath;
                                       // A refused working folder leaves the path relative.
                                       if (run.ending == heapcountdown::Ending::Completed)
                                           EXPECT_TRUE(path == "new.win" || path.ends_with("/new.win")) << path;
                                       else
                                           EXPECT_TRUE(path == old || path == "new.win") << path;
                                       MemoryManager_Free(g_RunnerSettings.gameFilePath);
                                       // Cleared after the free, so the next setup starts from no
                                       // path and does not meet a freed one.
                                       g_RunnerSettings.gameFilePath = nullptr;
                                   });
}
