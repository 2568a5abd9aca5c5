#include "runner/run/process_entry.h"

#include "support/game_data_fixture.h"

#include "base/console/loader_console.h"
#include "base/memory/memory_manager_control.h"
#include "base/threads/thread.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/skeleton_block.h"
#include "datawin/sprite_chunk.h"
#include "datawin/writer.h"
#include "instance/instances/run_pending.h"
#include "io/async_queue.h"
#include "platform/files/platform_files.h"
#include "room/room_commands.h"
#include "runner/errors/error_dialog.h"
#include "runner/errors/error_show.h"
#include "runner/run/command_line.h"
#include "runner/state/runner_options.h"
#include "runner/state/runner_state.h"
#include "runner/time/scheduler_resolution.h"
#include "runner/time/time_source.h"
#include "runner/window/message_pump.h"
#include "runtime/gc/gc_state.h"
#include "runtime/registries/code_variable.h"
#include "runtime/registries/variable_global.h"
#include "runtime/values/object_container.h"
#include "runtime/values/ref_string.h"
#include "script/code/code.h"
#include "storage/working_folder.h"
#include "support/logged_events.h"
#include "support/test_values.h"

#include <SDL.h>
#include <csignal>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The dialog stand-in: counts the boxes, keeps the last title and button count, and answers Abort.
int g_boxes = 0;
std::string g_boxTitle;
int g_boxButtons = 0;
int AbortingBox(const char* title, const char*, const char* const*, int count) {
    ++g_boxes;
    g_boxTitle = title;
    g_boxButtons = count;
    return 2;
}

std::vector<uint8_t> MinimalGame() {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    return w.Finish();
}

// A game whose FUNC chunk names a function that no module registered.
std::vector<uint8_t> GameCallingAnUnknownFunction() {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    w.BeginChunk("CODE");
    w.U32(0);
    const uint32_t reference = w.Pos();
    w.U32(0);
    w.EndChunk();
    DataWin_WriteFunctions(w, {{"no_such_function", {reference}}}, {});
    return w.Finish();
}

// One room holding an instance of an object whose Room Start event runs code 1, whose system event
// (Other 75) runs code 2 and whose Step event runs code 3.
std::vector<uint8_t> GameHearingTheSystemEvent() {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.lastInstanceId = 100001;
    header.roomOrder = {0};
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteObjects(
        w,
        {world::Object("hearing", -1,
                       {world::Event(7, 4, 1), world::Event(7, 75, 2), world::Event(3, 0, 3)})},
        header.bytecodeVersion);
    RoomInstanceInfo placed;
    placed.id = 100001;
    RoomInfo room;
    room.name = "rm";
    room.instances = {placed};
    DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
    return w.Finish();
}

// A game of the newer layout with one skeleton sprite whose JSON the kit refuses.
std::vector<uint8_t> GameWithABrokenSkeleton() {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.majorVersion = 2;
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteTexturePageEntries(w, {{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, 0}});
    SpriteRecordInfo sprite;
    sprite.name = "spr_broken";
    sprite.version = 3;
    DataWin_SetSkeletonBlock(sprite, 3, R"({"bones": [{"name": "a", "parent": "b"}]})", "", {{64, 64, 0}});
    DataWin_WriteSprites(w, {sprite}, true);
    return w.Finish();
}

class ProcessEntryTest : public GameFolderTest {
  protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        m_savedBox = g_ErrorDialogBox;
        g_ErrorDialogBox = AbortingBox;
        g_boxes = 0;
        g_boxButtons = 0;
        g_boxTitle.clear();
    }
    void TearDown() override {
        g_ErrorDialogBox = m_savedBox;
        LoaderConsole_SetVisible(false);
        DebugConsole().SetAvailable(false);
        // What a load and a shown error leave behind.
        Variable_Global_FreeDefined();
        MemoryManager_Free(g_WorkingFolder);
        g_WorkingFolder = nullptr;
        MemoryManager_Free(g_RunnerOptions.minidumpFolder);
        g_RunnerOptions.minidumpFolder = nullptr;
        g_GC.headless = false;
        g_GC.frameWorkEnabled = true;
        g_EventExecutionOff = false;
        RefCountedString_Release(g_ErrorLast);
        g_ErrorLast = nullptr;
        g_ErrorOccurred = false;
        g_ErrorIgnore = false;
        Run_PendingRoomAction = -1;
        Runner_ProcessMessages(); // takes the quit request an aborted error posts
        Runner_Running = false;
        Runner_QuitSeen = false;
        GameFolderTest::TearDown();
    }

    // Process_Main over the program name and the tokens; the output goes to *output.
    static int Run(std::vector<std::string> tokens, std::string* output) {
        tokens.insert(tokens.begin(), "hornclash");
        std::vector<char*> argv;
        for (std::string& token : tokens)
            argv.push_back(token.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int code = Process_Main(static_cast<int>(tokens.size()), argv.data());
        *output = testing::internal::GetCapturedStdout();
        return code;
    }

    // Pushes a quit request, which ends the window loop after its first frame.
    static void QueueQuit() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    }

    // Process_Main headless on the game, its standard output onto standard error; ends the process.
    [[noreturn]] static void RunHeadlessToStderr(const std::string& game) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::vector<std::string> tokens = {"hornclash", "-game", game, "-headless"};
        std::vector<char*> argv;
        for (std::string& token : tokens)
            argv.push_back(token.data());
        argv.push_back(nullptr);
        std::exit(Process_Main(static_cast<int>(tokens.size()), argv.data()) + 100);
    }

    ErrorDialogBox m_savedBox = nullptr;
};

// True when the texts appear in text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t from = 0;
    for (const std::string& part : parts) {
        from = text.find(part, from);
        if (from == std::string::npos) return false;
        from += part.size();
    }
    return true;
}

} // namespace

TEST_F(ProcessEntryTest, WithoutAGameTheRunEndsWithOne) {
    const std::string message =
        "Unable to find game!!: " + PlatformFiles_GetExecutableFolder() + "data.win\n";
    std::string output;
    EXPECT_EQ(Run({"-headless"}, &output), 1);
    EXPECT_EQ(output.rfind(message, 0), 0u) << output;
    // Without -headless the open-file dialog would ask; it cannot be shown offscreen.
    EXPECT_EQ(Run({}, &output), 1);
    EXPECT_EQ(output.rfind(message, 0), 0u) << output;
}

TEST_F(ProcessEntryTest, HeadlessLoadsTheGameAndExitsWithZero) {
    const std::string path = Write("data.win", MinimalGame());
    LoaderConsole_SetVisible(true);
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 0);
    EXPECT_TRUE(InOrder(output, {"Create Error Form\n",
                                 "Zorlik Games Runner v",
                                 "RunnerLoadGame: " + path + "\n",
                                 "Get Resolution\n",
                                 "Get Header Information\n",
                                 "InitKVLFunctions\n",
                                 "HighScore..",
                                 "Game..Math..Graphic..Action..File..Resource..Interaction..3D.."
                                 "Particle..Misc..Time..DS..Sound..Physics..Gamepad..Buffers..Networking.."
                                 "Shaders..Zorlik..Multiplayer..Fini\n",
                                 "IO Init\n",
                                 "Process Messages\n",
                                 "Splash!\n",
                                 "Start Frame\n",
                                 "Part Create Textures\n",
                                 "Debug Init Remote Interface\n",
                                 "VM Init\n",
                                 "Create Load Form\n",
                                 "Do The Work\n",
                                 "LoadGameData()\n",
                                 "Variable_Global_Init()\n",
                                 "PrepareGame()\n",
                                 "Finished PrepareGame() \n",
                                 "Run_Start\n",
                                 "Entering main loop.\n"}))
        << output;
    EXPECT_EQ(output.find("Create Window"), std::string::npos);
    EXPECT_TRUE(g_GC.headless);
    ASSERT_GE(g_ThreadTlsSlot, 0) << "the start-up's thread-local slot";
    EXPECT_EQ(Thread_TlsGetValue(g_ThreadTlsSlot), reinterpret_cast<void*>(1)) << "1 on the main thread";
}

// The run lets go of what the collector held for it: the global object and the root container go at
// the shut-down (a relaunched game makes its own), and at process exit so do the objects kept for reuse.
TEST_F(ProcessEntryTest, TheShutDownLetsGoOfTheGlobalObject) {
    std::vector<QXObjectBase*> kept;
    for (int i = 0; i < 64; ++i)
        kept.push_back(GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false));
    for (QXObjectBase* object : kept)
        object->Dispose(false);
    ASSERT_GE(GC_CountRecycledObjects(), 64);
    const std::string path = Write("data.win", GameHearingTheSystemEvent());
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 0);
    EXPECT_EQ(GC_GetGlobalObject(), nullptr);
    EXPECT_EQ(GC_GetRootContainer(), nullptr);
    EXPECT_EQ(GC_CountRecycledObjects(), 0);
    EXPECT_EQ(Code_TableCount(), 0) << "the placed instances' code records go with the game";
    EXPECT_EQ(g_VariableNameMap, nullptr) << "the variable name tables go with the process";
}

// A source an earlier run left would fire into the next game, after the shut-down freed what its
// callback names: the shut-down takes every source away.
TEST_F(ProcessEntryTest, TheShutDownTakesTheTimeSourcesAway) {
    const RValue callback = testvalues::Real(0);
    TimeSource_Root(0).AddConfigurableChild(1, TS_UNITS_SECONDS, &callback, nullptr, 1, 1)->Start();
    EXPECT_NE(TimeSource_Root(2).AddSelfDestructingChild(1, TS_UNITS_FRAMES, &callback, true), nullptr);
    const std::string path = Write("data.win", MinimalGame());
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 0);
    EXPECT_EQ(TimeSource_CountRootChildren(), 0);
}

TEST_F(ProcessEntryTest, LoadFailuresExitWithOne) {
    std::vector<uint8_t> truncated = MinimalGame();
    truncated.pop_back();
    std::vector<uint8_t> unknownChunk;
    {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        w.RawChunk("ZZZZ", {1, 2, 3, 4});
        unknownChunk = w.Finish();
    }
    std::vector<uint8_t> damagedStrings;
    {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        w.RawChunk("STRG", {0xFF, 0xFF, 0, 0}); // a count far beyond the chunk
        damagedStrings = w.Finish();
    }
    const std::vector<uint8_t> emptyForm = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    const std::vector<uint8_t> callsUnknown = GameCallingAnUnknownFunction();
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes; // null: no file at all
        std::vector<std::string> expected; // in this order on standard output
    };
    const Case cases[] = {
        {"missing.win", nullptr, {"Unable to find game!!: "}},
        {"truncated.win", &truncated, {"ERROR!!! :: Error attempting to load wad file with unexpected size "}},
        {"strings.win", &damagedStrings, {"ERROR!!! :: Error on load\n", "STRG"}},
        {"unknown.win", &unknownChunk, {"ERROR!!! :: Error on load\nunknown chunk ZZZZ\n"}},
        {"empty.win", &emptyForm, {"ERROR!!! :: Error on load\nthe game data file holds no chunks\n"}},
        {"function.win",
         &callsUnknown,
         {"ERROR!!! :: Error on load\nUnable to find function no_such_function\n"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const std::string path = c.bytes != nullptr ? Write(c.name, *c.bytes) : (m_folder / c.name).string();
        std::string output;
        EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 1) << c.name;
        EXPECT_TRUE(InOrder(output, c.expected)) << c.name << ":\n" << output;
        EXPECT_EQ(g_boxes, 0) << c.name; // headless: no dialog
    }
    if (HasFailure()) return;
    // The fault is the last error that the game can read.
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_STREQ(g_ErrorLast->text, "Error on load\nUnable to find function no_such_function\n");
}

// What cannot be a game file is refused before it is read: a pipe is never opened for reading, and a
// size that does not match the container is named unsigned, however large, as the run-time error of a
// container of the wrong size.
TEST_F(ProcessEntryTest, WhatCannotBeAGameFileIsNotRead) {
    const std::string fifo = (m_folder / "pipe.win").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string output;
    EXPECT_EQ(Run({"-game", fifo, "-headless"}, &output), 1);
    EXPECT_NE(output.find("Unable to find game!!: " + fifo), std::string::npos) << output;

    struct Case {
        uint64_t size;
        const char* message;
    };
    const Case cases[] = {
        {uint64_t{1} << 31, "Error attempting to load wad file with unexpected size 2147483648 szFORM 0\n"},
        {(uint64_t{5} << 30) + 3,
         "Error attempting to load wad file with unexpected size 5368709123 szFORM 0\n"},
        {4, "Error attempting to load wad file with unexpected size 4 szFORM 0\n"},
    };
    for (const Case& c : cases) {
        // Each run as in a process of its own: the error of the one before answered Abort.
        TearDown();
        SetUp();
        // A sparse file: its size costs no disk.
        const std::string path = (m_folder / "large.win").string();
        { std::ofstream(path) << "FORM"; }
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 1);
        EXPECT_NE(output.find(std::string("ERROR!!! :: ") + c.message), std::string::npos) << output;
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_STREQ(g_ErrorLast->text, c.message);
    }
}

// -game A -exit B runs A, then B in the same process.
TEST_F(ProcessEntryTest, AnExitFileRunsNext) {
    const std::string first = Write("first.win", MinimalGame());
    const std::string second = Write("second file.win", MinimalGame());
    LoaderConsole_SetVisible(true);
    std::string output;
    EXPECT_EQ(Run({"-game", first, "-exit", second, "-headless"}, &output), 0);
    EXPECT_TRUE(InOrder(output, {"RunnerLoadGame: " + first + "\n", "Entering main loop.\n",
                                 "RunnerLoadGame: " + second + "\n", "Entering main loop.\n"}))
        << output;
    EXPECT_EQ(output.find("RunnerLoadGame: ", output.find(second) + 1), std::string::npos) << output;
}

// An exit file whose path the restart line cannot carry whole (cut at the line's end, or its quotes
// ended early by a '"' of its own) is refused with a line, not run under another name.
TEST_F(ProcessEntryTest, AnExitFileTheRestartLineCannotCarryIsRefused) {
    const std::string first = Write("first.win", MinimalGame());
    const std::string quoted = Write("sec\"ond.win", MinimalGame());
    LoaderConsole_SetVisible(true);
    for (const std::string& exit : {quoted, "/" + std::string(4090, 'x')}) {
        std::string output;
        EXPECT_EQ(Run({"-game", first, "-headless", "-exit", exit}, &output), 0) << exit.size();
        EXPECT_NE(output.find("Not running the exit file: its path does not fit the command line (" +
                              std::to_string(exit.size()) + " characters, at most 4087 and no '\"')\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("RunnerLoadGame: ", output.find("RunnerLoadGame: ") + 1), std::string::npos)
            << output;
    }
}

// The program's arguments come back from the parameter list as they were given, a '"' among a blank
// included, which no joined line could carry.
TEST_F(ProcessEntryTest, ArgumentsReachTheParameterListAsGiven) {
    const std::string game = Write("data.win", MinimalGame());
    std::string output;
    EXPECT_EQ(Run({"-game", game, "-headless", "say \"hi\" now", "a \"b"}, &output), 0) << output;
    ASSERT_EQ(Args_GetCount(), 6);
    EXPECT_STREQ(Args_GetString(4), "say \"hi\" now");
    EXPECT_STREQ(Args_GetString(5), "a \"b");
}

// A run relaunched after its game ended starts its first room: the end belonged to the run before.
TEST_F(ProcessEntryTest, ARunStartsWithNoEndPendingFromTheRunBefore) {
    const std::string path = Write("data.win", MinimalGame());
    LoaderConsole_SetVisible(true);
    Run_PendingRoomAction = RUN_ACTION_END;
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 0);
    EXPECT_NE(output.find("About to startroom\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Game ended before loading first room"), std::string::npos) << output;
}

// A game whose FUNC chunk names the built-ins loads: the header pass registered them.
TEST_F(ProcessEntryTest, BuiltinsNamedByTheGameBind) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    const std::vector<std::string> names = {"script_exists",
                                            "game_end",
                                            "room_goto",
                                            "window_get_width",
                                            "keyboard_check",
                                            "game_set_speed",
                                            "variable_global_get",
                                            "gc_collect",
                                            "asset_get_tags",
                                            "texture_get_width",
                                            "file_text_open_read",
                                            "ini_open",
                                            "timeline_exists",
                                            "room_exists",
                                            "ds_exists",
                                            "buffer_create",
                                            "ds_map_secure_load",
                                            "@@NewKVLObject@@",
                                            "abs"};
    w.BeginChunk("CODE");
    w.U32(0);
    std::vector<uint32_t> references;
    for (size_t i = 0; i < names.size(); ++i) {
        references.push_back(w.Pos());
        w.U32(0);
    }
    w.EndChunk();
    std::vector<FunctionEntry> functions;
    for (size_t i = 0; i < names.size(); ++i)
        functions.push_back({names[i], {references[i]}});
    DataWin_WriteFunctions(w, functions, {});
    const std::string path = Write("data.win", w.Finish());
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 0) << output;
}

// -output appends the release console to a file, -debugoutput the debug console, and makes the loader
// console print.
TEST_F(ProcessEntryTest, OutputOptionsWriteTheirFiles) {
    const std::string path = Write("data.win", MinimalGame());
    const std::string release = (m_folder / "release.txt").string();
    const std::string debug = (m_folder / "debug.txt").string();
    DebugConsole().SetAvailable(true); // the fixture mutes it
    std::string output;
    EXPECT_EQ(Run({"-output", release, "-debugoutput", debug, "-game", path, "-headless"}, &output), 0);
    std::stringstream releaseText, debugText;
    releaseText << std::ifstream(release).rdbuf();
    debugText << std::ifstream(debug).rdbuf();
    EXPECT_NE(releaseText.str().find("Entering main loop.\n"), std::string::npos) << releaseText.str();
    EXPECT_NE(debugText.str().find("Setting scheduler resolution to"), std::string::npos) << debugText.str();
    EXPECT_NE(output.find("Get Resolution\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Setting scheduler resolution to"), std::string::npos) << output;
    Console_SetLogFile(false, nullptr);
    Console_SetLogFile(true, nullptr);
}

// -profiledump writes its report at exit, unless the game's header switches debugging off.
TEST_F(ProcessEntryTest, ProfileDumpWritesItsReportAtExitWhereDebuggingIsOn) {
    for (const uint8_t debuggerOff : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(debuggerOff));
        GeneralHeaderInfo header;
        header.debuggerOff = debuggerOff;
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, header);
        const std::string path = Write("data.win", w.Finish());
        const std::string report = (m_folder / "profile.txt").string();
        std::filesystem::remove(report);
        std::string output;
        EXPECT_EQ(Run({"-profiledump", report, "0", "-game", path, "-headless"}, &output), 0);
        std::stringstream text;
        text << std::ifstream(report).rdbuf();
        if (debuggerOff != 0) {
            EXPECT_FALSE(std::filesystem::exists(report));
        } else {
            EXPECT_EQ(text.str().rfind(path + " (Win32)\n\nFrame Count:", 0), 0u) << text.str();
        }
    }
}

TEST_F(ProcessEntryTest, WithAWindowTheLoadedGameRunsUntilClosed) {
    const std::string path = Write("data.win", MinimalGame());
    QueueQuit();
    LoaderConsole_SetVisible(true);
    std::string output;
    EXPECT_EQ(Run({"-game", path}, &output), 0);
    EXPECT_TRUE(InOrder(output, {"Get Resolution\n", "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n",
                                 "Background_InitTextures()\n", "Sprite_InitTextures()\n", "LoadGameData()\n",
                                 "Variable_Global_Init()\n"}))
        << output;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The audio system's status reaches the game once per start, in the first frame after the first room
// has started, with audio or without. The second frame's Step asks to quit.
TEST_F(ProcessEntryTest, TheAudioSystemStatusArrivesOnceAfterTheFirstRoomStarts) {
    const std::string path = Write("data.win", GameHearingTheSystemEvent());
    HTTP_ProcessAsync(); // what earlier runs without frames left in the queue
    for (const bool noAudio : {false, true}) {
        world::ResetLog();
        world::UseCodeTable();
        int steps = 0;
        world::Hooks()[3] = [&steps](CInstance*, CInstance*) {
            if (++steps == 2) QueueQuit();
        };
        std::vector<std::string> tokens = {"-game", path};
        if (noAudio) tokens.push_back("-noaudio");
        std::string output;
        EXPECT_EQ(Run(tokens, &output), 0) << output;
        EXPECT_EQ(world::Log(), (std::vector<std::string>{"1:100001", "3:100001", "2:100001", "3:100001"}))
            << noAudio;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    world::ResetLog();
    world::StopUsingCodeTable();
    g_RunnerSettings.noAudio = false;
}

// With a window the fault is shown in the "Code Error" dialog without Ignore, unless -noerrors.
TEST_F(ProcessEntryTest, WithAWindowALoadFaultShowsTheDialog) {
    const std::string path = Write("data.win", GameCallingAnUnknownFunction());
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-noerrors"}, &output), 1);
    EXPECT_EQ(g_boxes, 0);
    EXPECT_NE(output.find("ERROR!!! :: Error on load\nUnable to find function no_such_function\n"),
              std::string::npos)
        << output;

    TearDown();
    SetUp();
    Write("data.win", GameCallingAnUnknownFunction());
    EXPECT_EQ(Run({"-game", path}, &output), 1);
    EXPECT_EQ(g_boxes, 1) << output;
    EXPECT_EQ(g_boxTitle, "Code Error");
    EXPECT_EQ(g_boxButtons, 3); // Copy, Clear, Abort
}

// Skeleton sprites that failed to load end the start with one run-time error that counts them; the
// report of an unhandled error ends the process, so the run goes on in a child.
TEST_F(ProcessEntryTest, SkeletonLoadErrorsAreReportedAfterTheStart) {
    const std::string path = Write("data.win", GameWithABrokenSkeleton());
    // The earlier runs of this program left threads behind that a forked child would miss.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunHeadlessToStderr(path), ::testing::ExitedWithCode(1),
                "Entering main loop(.|\n)*Spine Errors Detected: 1 errors found - last error:\n"
                "Spine Error Detected: spr_broken - (.|\n)*\n see console output for further errors");
    GTEST_FLAG_SET(death_test_style, "fast");
}

// The run moves the working folder's '@' files, and at its end puts back the timer period and the
// fatal-signal actions it replaced.
TEST_F(ProcessEntryTest, TheRunTidiesTheWorkingFolderAndPutsBackWhatItChanged) {
    const std::string path = Write("data.win", MinimalGame());
    std::ofstream(m_folder / "levels@one.txt") << "1";
    const fs::path previousFolder = fs::current_path();
    fs::current_path(m_folder);
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);

    std::string output;
    const int code = Run({"-game", path, "-headless"}, &output);
    fs::current_path(previousFolder);
    EXPECT_EQ(code, 0) << output;

    EXPECT_TRUE(fs::exists(m_folder / "levels" / "one.txt"));
    EXPECT_FALSE(fs::exists(m_folder / "levels@one.txt"));
    EXPECT_EQ(Runner_GetSchedulerResolution(), -1);
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction)
        << "-headless installs the crash report only for the run";
}

// Memory refused before the start-up's own boundary (the hooks, the command line, the working folder,
// the game file path) ends the process as a refusal in the start-up does: the out-of-memory report and
// exit code 1, never std::terminate. Two of the entry's first requests that fail it (others are absorbed)
// are refused one at a time, each answered null, as a refusal before the game installs its handler is.
TEST_F(ProcessEntryTest, MemoryRefusedBeforeTheStartUpEndsWithTheOutOfMemoryReport) {
    const std::string path = Write("data.win", MinimalGame());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runRefused = [&path](int64_t allowed) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::vector<std::string> tokens = {"hornclash", "-game", path, "-headless"};
        std::vector<char*> argv;
        for (std::string& token : tokens)
            argv.push_back(token.data());
        argv.push_back(nullptr);
        MemoryManager_SetOutOfMemoryHandler([](const char*, int) { MemoryManager_SetThreadHeapCountdown(-1); });
        MemoryManager_SetThreadHeapCountdown(allowed);
        std::exit(Process_Main(static_cast<int>(tokens.size()), argv.data()) + 100);
    };
    for (const int64_t allowed : {0, 2})
        EXPECT_EXIT(runRefused(allowed), ::testing::ExitedWithCode(1), "Memory allocation failed: Attempting to allocate")
            << "refused request " << allowed;
    GTEST_FLAG_SET(death_test_style, "fast");
}
