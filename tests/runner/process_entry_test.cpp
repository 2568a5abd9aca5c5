/*
 * Runs the whole process entry, Process_Main, in this process over small game files built in
 * memory, and checks its exit code, its captured output and the global state it leaves. Run turns
 * a token list into an argument vector and captures standard output around the call. Runs that
 * reach the window loop need a quit request queued beforehand, or they would not return. The error
 * dialog is replaced by a counting function for the length of each test. Since a load leaves its
 * results in globals, TearDown resets them, and tests that run more than once call TearDown and
 * SetUp in between.
 */
#include "runner/process_entry.h"

#include "support/game_data_fixture.h"

#include "base/loader_console.h"
#include "datawin/header_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/writer.h"
#include "instance/run_pending.h"
#include "io/working_folder.h"
#include "runner/error_dialog.h"
#include "runner/error_show.h"
#include "runner/message_pump.h"
#include "runner/scheduler_resolution.h"
#include "runtime/gc_state.h"
#include "runtime/ref_string.h"
#include "runtime/runner_state.h"
#include "runtime/variable_global.h"
#include "script/code.h"

#include <SDL.h>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The dialog stand-in: counts the boxes, keeps the last title and button count, and answers Abort.
int g_boxes = 0;
std::string g_boxTitle;
int g_boxButtons = 0;
// The answer is the zero-based place of the button: with Copy, Clear and Abort, 2 is Abort.
int AbortingBox(const char* title, const char*, const char* const*, int count) {
    ++g_boxes;
    g_boxTitle = title;
    g_boxButtons = count;
    return 2;
}

// The general header is the only chunk, which is enough for a load to succeed. Its values are the
// defaults of GeneralHeaderInfo, among them the game name "Game".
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
    // The position of the chunk's second word, taken just before that word is written. The
    // function entry below lists it as the place that refers to no_such_function, so the loader
    // has a reference to resolve.
    const uint32_t reference = w.Pos();
    w.U32(0);
    w.EndChunk();
    DataWin_WriteFunctions(w, {{"no_such_function", {reference}}}, {});
    return w.Finish();
}

class ProcessEntryTest : public GameFolderTest {
  protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // The real dialog is kept and put back in TearDown, because g_ErrorDialogBox outlives the
        // test.
        m_savedBox = g_ErrorDialogBox;
        g_ErrorDialogBox = AbortingBox;
        g_boxes = 0;
        g_boxButtons = 0;
        g_boxTitle.clear();
    }
    // Tests also call this by hand between two runs, so pointers released here are set to null
    // where a second call would otherwise release them again.
    void TearDown() override {
        g_ErrorDialogBox = m_savedBox;
        LoaderConsole_SetVisible(false);
        // What a load and a shown error leave behind.
        Variable_Global_FreeDefined();
        MemoryManager_Free(g_WorkingFolder);
        g_WorkingFolder = nullptr;
        MemoryManager_Free(g_RunnerSettings.minidumpFolder);
        g_GC.headless = false;
        g_EventExecutionOff = false;
        // The last error holds a counted reference to its string: it is released first and then
        // cleared, so the next test starts with no last error.
        RefCountedString_Release(g_ErrorLast);
        g_ErrorLast = nullptr;
        g_ErrorOccurred = false;
        g_ErrorIgnore = false;
        Run_PendingRoomAction = -1;
        Runner_ProcessMessages(); // takes the quit request an aborted error posts
        // These two flags are cleared after the messages are processed, so that whatever that call
        // does to them does not reach the next test.
        Runner_Running = false;
        Runner_QuitSeen = false;
        GameFolderTest::TearDown();
    }

    // Process_Main over the program name and the tokens; the output goes to *output.
    static int Run(std::vector<std::string> tokens, std::string* output) {
        // The program name goes in before any pointer is taken: inserting moves the strings, and
        // pointers to their characters would no longer hold.
        tokens.insert(tokens.begin(), "hornclash");
        std::vector<char*> argv;
        for (std::string& token : tokens)
            argv.push_back(token.data());
        // As for main, the vector ends in a null pointer that the count leaves out. For
        // {"-headless"} the count is 2 and argv has three elements.
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int code = Process_Main(static_cast<int>(tokens.size()), argv.data());
        *output = testing::internal::GetCapturedStdout();
        return code;
    }

    // Pushes a quit request, which ends the window loop after its first frame.
    static void QueueQuit() {
        // SDL needs its event subsystem before an event can be pushed. It counts initializations,
        // so a test that calls this ends with a matching SDL_QuitSubSystem.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // SDL_PushEvent answers 1 when the event is queued, 0 when a filter dropped it and a
        // negative number on an error, so only 1 will do.
        ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    }

    ErrorDialogBox m_savedBox = nullptr;
};

// True when the texts appear in text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t from = 0;
    for (const std::string& part : parts) {
        from = text.find(part, from);
        if (from == std::string::npos) return false;
        // The search goes on behind the match, so a text listed twice has to appear twice, and in
        // "b a" the list {"a", "b"} is not found.
        from += part.size();
    }
    return true;
}

} // namespace

TEST_F(ProcessEntryTest, HeadlessWithoutAGameExitsAtOnce) {
    std::string output;
    EXPECT_EQ(Run({"-headless"}, &output), 0);
    EXPECT_EQ(output, "");
}

TEST_F(ProcessEntryTest, WithoutAGameTheWindowRunsUntilClosed) {
    // The request has to be queued before the run, since Process_Main returns only once the loop
    // has ended.
    QueueQuit();
    LoaderConsole_SetVisible(true);
    std::string output;
    EXPECT_EQ(Run({}, &output), 0);
    // The exact comparison also shows that no load was tried, as a load would add its own lines.
    EXPECT_EQ(output, "Create Window\nInit Graphics\n");
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(ProcessEntryTest, HeadlessLoadsTheGameAndExitsWithZero) {
    const std::string path = Write("data.win", MinimalGame());
    LoaderConsole_SetVisible(true);
    std::string output;
    EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 0);
    EXPECT_TRUE(InOrder(output, {"RunnerLoadGame: " + path + "\n", "Get Resolution\n",
                                 "Get Header Information\n", "LoadGameData()\n", "Variable_Global_Init()\n"}))
        << output;
    EXPECT_EQ(output.find("Create Window"), std::string::npos);
    // The loaded game is still in the globals after Process_Main has returned, so its header and
    // tables can be checked here.
    ASSERT_NE(g_GameData.image, nullptr);
    EXPECT_STREQ(g_GeneralHeader.gameName, "Game");
    EXPECT_EQ(Variable_Global_IsDefined(100000), 0); // the defined-flags table exists
    EXPECT_TRUE(g_GC.headless);
}

TEST_F(ProcessEntryTest, LoadFailuresExitWithOne) {
    std::vector<uint8_t> truncated = MinimalGame();
    // One byte less makes the file's real size disagree with the size written into it.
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
        // Read low byte first, the four bytes give a count of 65535, and the chunk ends right
        // behind them.
        w.RawChunk("STRG", {0xFF, 0xFF, 0, 0}); // a count far beyond the chunk
        damagedStrings = w.Finish();
    }
    const std::vector<uint8_t> callsUnknown = GameCallingAnUnknownFunction();
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes; // null: no file at all
        std::vector<std::string> expected; // in this order on standard output
    };
    const Case cases[] = {
        {"missing.win", nullptr, {"Unable to find game!!: "}},
        {"truncated.win", &truncated, {"ERROR!!! :: Error attempting to load wad file with unexpected size"}},
        {"strings.win", &damagedStrings, {"ERROR!!! :: Error on load\n", "STRG"}},
        {"unknown.win", &unknownChunk, {"unknown Chunk ZZZZ", "Failed to load the game\n"}},
        {"function.win",
         &callsUnknown,
         {"Failed to load the game\n",
          "ERROR!!! :: Error on load\nUnable to find function no_such_function\n"}},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp once, so each round begins with TearDown to keep
        // the calls in pairs. The last round's state stays for the checks after the loop.
        TearDown();
        SetUp();
        DebugConsole().SetAvailable(true);
        // Without bytes the path points into the test's folder at a name that was never written.
        const std::string path = c.bytes != nullptr ? Write(c.name, *c.bytes) : (m_folder / c.name).string();
        std::string output;
        EXPECT_EQ(Run({"-game", path, "-headless"}, &output), 1) << c.name;
        EXPECT_TRUE(InOrder(output, c.expected)) << c.name << ":\n" << output;
        EXPECT_EQ(g_boxes, 0) << c.name; // headless: no dialog
    }
    // EXPECT failures do not stop the loop. After one, the state checked below says little, so the
    // test ends here.
    if (HasFailure()) return;
    // The fault is the last error that the game can read.
    ASSERT_NE(g_ErrorLast, nullptr);
    // This text belongs to the last case of the table, function.win. A case added behind it would
    // change what is expected here.
    EXPECT_STREQ(g_ErrorLast->text, "Error on load\nUnable to find function no_such_function\n");
}

TEST_F(ProcessEntryTest, WithAWindowTheLoadedGameRunsUntilClosed) {
    const std::string path = Write("data.win", MinimalGame());
    QueueQuit();
    LoaderConsole_SetVisible(true);
    std::string output;
    EXPECT_EQ(Run({"-game", path}, &output), 0);
    // Here the window is created between reading the resolution and loading the game data.
    EXPECT_TRUE(InOrder(output, {"Get Resolution\n", "Create Window\n", "Init Graphics\n", "LoadGameData()\n",
                                 "Variable_Global_Init()\n"}))
        << output;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// With a window the fault is shown in the "Code Error" dialog without Ignore, unless -noerrors.
TEST_F(ProcessEntryTest, WithAWindowALoadFaultShowsTheDialog) {
    const std::string path = Write("data.win", GameCallingAnUnknownFunction());
    std::string output;
    // No quit is queued for either run: a failed load has to end the process entry by itself,
    // without the window loop.
    EXPECT_EQ(Run({"-game", path, "-noerrors"}, &output), 1);
    EXPECT_EQ(g_boxes, 0);
    EXPECT_NE(output.find("ERROR!!! :: Error on load\nUnable to find function no_such_function\n"),
              std::string::npos)
        << output;

    TearDown();
    SetUp();
    // The second run uses the same path string, so it relies on SetUp giving the folder the same
    // name again.
    Write("data.win", GameCallingAnUnknownFunction());
    EXPECT_EQ(Run({"-game", path}, &output), 1);
    EXPECT_EQ(g_boxes, 1) << output;
    EXPECT_EQ(g_boxTitle, "Code Error");
    EXPECT_EQ(g_boxButtons, 3); // Copy, Clear, Abort
}

// The run moves the working folder's '@' files, and at its end puts back the timer period and the
// fatal-signal actions it replaced.
TEST_F(ProcessEntryTest, TheRunTidiesTheWorkingFolderAndPutsBackWhatItChanged) {
    const std::string path = Write("data.win", MinimalGame());
    std::ofstream(m_folder / "levels@one.txt") << "1";
    const fs::path previousFolder = fs::current_path();
    fs::current_path(m_folder);
    struct sigaction before {};
    // With a null new action sigaction only reports the current one, so taking the before and
    // after pictures changes nothing.
    sigaction(SIGSEGV, nullptr, &before);

    std::string output;
    const int code = Run({"-game", path, "-headless"}, &output);
    // The current folder belongs to the whole process, so it is put back right after the run,
    // before the checks and TearDown.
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
