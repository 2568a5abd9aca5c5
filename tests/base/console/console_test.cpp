/*
 * Sends formatted lines through the debug, release and loader consoles and compares three
 * destinations: the captured standard output, the captured error stream and the log files on disk.
 * The consoles and their settings are shared by the whole process, so the fixture makes both kinds
 * available, gives each test a folder for its logs and puts the settings back afterwards. A test
 * names the logs first, then captures, writes, and reads the files back.
 */
#include "base/console/console.h"
#include "base/console/loader_console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that can't be opened reads as an empty text, so an empty result does not prove the file
// is missing; tests that need to know ask the file system.
std::string ReadFile(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Two log files in a fresh folder, named as -debugoutput and -output name them; everything is reset
// afterwards.
class ConsoleTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's logs.
        m_folder = std::filesystem::temp_directory_path() / ("hc_console_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_wasDebug = DebugConsole().IsAvailable();
        m_wasRelease = ReleaseConsole().IsAvailable();
        DebugConsole().SetAvailable(true);
        ReleaseConsole().SetAvailable(true);
    }
    void TearDown() override {
        // Both log names are dropped before the folder is removed, so no later line is directed
        // into it. The layout and the loader's visibility return to fixed values, while the two
        // availability flags return to the saved ones.
        Console_SetLogFile(true, nullptr);
        Console_SetLogFile(false, nullptr);
        Console_SetNewFormat(false);
        LoaderConsole_SetVisible(false);
        DebugConsole().SetAvailable(m_wasDebug);
        ReleaseConsole().SetAvailable(m_wasRelease);
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path DebugLog() const { return m_folder / "debug.log"; }
    std::filesystem::path ReleaseLog() const { return m_folder / "release.log"; }
    void NameBothLogs() {
        Console_SetLogFile(true, DebugLog().c_str());
        Console_SetLogFile(false, ReleaseLog().c_str());
    }

    std::filesystem::path m_folder;
    bool m_wasDebug = true;
    bool m_wasRelease = true;
};

TEST_F(ConsoleTest, OneLineReachesTheStandardOutputAndTheLogOfItsKind) {
    const std::string longLine(5000, 'x');
    // The two expected texts differ by destination: the log is cut at 4,095 characters in either
    // layout, the standard output only in the newer one. Likewise the newer layout prints "\r\n"
    // and "\n\r" as one "\n" and keeps a lone "\r", while the log keeps the bytes as given.
    struct Case {
        const char* name;
        bool newFormat;
        const char* format;
        const char* text;
        std::string printed;
        std::string logged;
    } cases[] = {
        {"null format", false, nullptr, nullptr, "", ""},
        {"long line, older layout", false, "%s", longLine.c_str(), longLine, longLine.substr(0, 4095)},
        {"long line, newer layout", true, "%s", longLine.c_str(), longLine.substr(0, 4095), longLine.substr(0, 4095)},
        {"line-end pairs collapse", true, "%s", "a\r\nb\n\rc\rd\n", "a\nb\nc\rd\n", "a\r\nb\n\rc\rd\n"},
        {"older layout keeps pairs", false, "%s", "a\r\nb\n", "a\r\nb\n", "a\r\nb\n"},
        {"no second formatting pass", false, "%s", "100%d\n", "100%d\n", "100%d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logs are appended to, so the text of the row before would otherwise be counted in this
        // one.
        std::filesystem::remove(ReleaseLog());
        NameBothLogs();
        Console_SetNewFormat(c.newFormat);
        testing::internal::CaptureStdout();
        if (c.format == nullptr)
            ReleaseConsole().Output(nullptr);
        else
            ReleaseConsole().Output(c.format, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(ReadFile(ReleaseLog()), c.logged);
        EXPECT_FALSE(std::filesystem::exists(DebugLog()));
    }
}

TEST_F(ConsoleTest, EachKindAppendsOnlyToItsOwnLog) {
    NameBothLogs();
    testing::internal::CaptureStdout();
    DebugConsole().Output("debug %d\n", 1);
    ReleaseConsole().Output("release %d\n", 2);
    DebugConsole().Output("debug %d\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "debug 1\nrelease 2\ndebug 3\n");
    EXPECT_EQ(ReadFile(DebugLog()), "debug 1\ndebug 3\n");
    EXPECT_EQ(ReadFile(ReleaseLog()), "release 2\n");
}

TEST_F(ConsoleTest, AMissingLogFolderSkipsTheLogButNotTheLine) {
    Console_SetLogFile(false, (m_folder / "no such folder" / "release.log").c_str());
    testing::internal::CaptureStdout();
    ReleaseConsole().Output("kept\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kept\n");
}

TEST_F(ConsoleTest, TheLoaderConsoleIsSilentUntilShownThenWritesAsTheReleaseKind) {
    NameBothLogs();
    testing::internal::CaptureStdout();
    LoaderConsole().Output("Create Window\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(ReleaseLog()));

    LoaderConsole_SetVisible(true);
    testing::internal::CaptureStdout();
    LoaderConsole().Output("Init Graphics\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init Graphics\n");
    EXPECT_EQ(ReadFile(ReleaseLog()), "Init Graphics\n");
    EXPECT_FALSE(std::filesystem::exists(DebugLog()));
}

TEST_F(ConsoleTest, TheSystemLogCopyGoesToTheErrorStream) {
    Console_SetSystemLog(true);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    DebugConsole().Output("copied %s\n", "line");
    // Only the standard output capture ends here. The error stream's capture runs on past the
    // switch-off, so it would also show the second line if that were still copied.
    testing::internal::GetCapturedStdout();
    Console_SetSystemLog(false);
    DebugConsole().Output("not copied\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "copied line\n");
}

} // namespace
