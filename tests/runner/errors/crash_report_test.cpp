/*
 * Checks when crash reports are enabled and what a dying process leaves behind. CrashChild
 * installs the handlers in a child process, raises a real signal there and returns the child's
 * console output, while OnlyReport finds the file the handler wrote. The parent therefore sees the
 * crash only through that output, the exit code and the files under root. The fixture saves and
 * restores the global settings and options, which the first test changes in the parent itself.
 */
#include "runner/errors/crash_report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "runner/state/runner_options.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/state/runner_settings.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// text search in the caller.
std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashReport : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep runs side by side out of each other's folders.
        // Leftovers under the same name are removed first, because OnlyReport counts the files.
        root = fs::temp_directory_path() / ("crash_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        saved = g_RunnerSettings;
        savedOptions = g_RunnerOptions;
    }
    void TearDown() override {
        g_RunnerSettings = saved;
        g_RunnerOptions = savedOptions;
        fs::remove_all(root);
    }

    // Runs a child that installs the handlers in the given mode, pushes a script frame and dies of
    // the signal; answers its standard output. The report folder is given as root/reports/ so that
    // the missing folder is created.
    std::string CrashChild(int signal, bool full) {
        const fs::path out = root / "stdout.txt";
        // The folder is passed with a trailing backslash, yet OnlyReport looks in root/reports, so
        // the tests also require the backslash to be taken as a separator.
        std::string folder = (root / "reports").string() + "\\";
        EXPECT_EXIT(
            {
                std::freopen(out.c_str(), "w", stdout);
                g_RunnerOptions.minidump = !full;
                g_RunnerOptions.fullMinidump = full;
                g_RunnerOptions.minidumpFolder = folder.data();
                if (!Runner_InstallCrashHandlers()) std::exit(7);
                StackFrameScope outer("kvl_Script_outer", nullptr);
                outer.SetLine(4);
                StackFrameScope inner("kvl_Object_obj_RAM_Step_0", nullptr);
                inner.SetLine(11);
                std::raise(signal);
            },
            ::testing::ExitedWithCode(1), "");
        return Read(out);
    }

    fs::path OnlyReport() {
        fs::path found;
        int count = 0;
        for (const auto& entry : fs::directory_iterator(root / "reports")) {
            found = entry.path();
            ++count;
        }
        // A count of zero or two is recorded as a failure but does not stop the caller, which then
        // gets an empty path or the last entry found.
        EXPECT_EQ(count, 1);
        return found;
    }

    fs::path root;
    RunnerSettings saved;
    RunnerOptions savedOptions;
};

} // namespace

TEST_F(CrashReport, OffUnlessAskedFor) {
    g_RunnerOptions.minidump = g_RunnerOptions.fullMinidump = g_RunnerSettings.headless = false;
    EXPECT_FALSE(Runner_CrashReportsEnabled());
    EXPECT_FALSE(Runner_InstallCrashHandlers());
    // Each flag is tried alone, with the other two off, to show that any one of them is enough.
    for (bool* flag : {&g_RunnerOptions.minidump, &g_RunnerOptions.fullMinidump, &g_RunnerSettings.headless}) {
        *flag = true;
        EXPECT_TRUE(Runner_CrashReportsEnabled());
        *flag = false;
    }
}

TEST_F(CrashReport, FatalSignalWritesTheReportAndExitsWithOne) {
    const std::string out = CrashChild(SIGSEGV, false);
    // The innermost frame comes first and is also named as the failing function.
    EXPECT_NE(out.find("Exception detected during headless!\nKVL stack frame is!\n"
                       "kvl_Object_obj_RAM_Step_0:12\nkvl_Script_outer:5\n"
                       "Failing function is\nkvl_Object_obj_RAM_Step_0\n"),
              std::string::npos)
        << out;
    // SIGSEGV is 11, printed as eight hexadecimal digits: 0000000b.
    EXPECT_NE(out.find("Exception happened code=0000000b address=0x"), std::string::npos) << out;

    const fs::path report = OnlyReport();
    const std::string name = report.filename().string();
    // A UUID of 36 characters and ".txt" make 40. The check is fatal because the lines below index
    // into the name.
    ASSERT_EQ(name.size(), 40u) << name;
    for (size_t i : {8, 13, 18, 23})
        EXPECT_EQ(name[i], '-') << name;
    EXPECT_EQ(name[14], '4') << name; // a random UUID
    EXPECT_EQ(name.substr(36), ".txt");
    EXPECT_NE(out.find("Crash report filepath is " + report.string() + ".\n"), std::string::npos) << out;
    const std::string text = Read(report);
    EXPECT_NE(text.find("Signal: 11 (SIGSEGV)"), std::string::npos) << text;
    EXPECT_NE(text.find("Script call stack:\nkvl_Object_obj_RAM_Step_0:12\nkvl_Script_outer:5\n"),
              std::string::npos);
    const size_t backtrace = text.find("Backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos);
    // The search starts at the backtrace heading, so a match earlier in the report does not count.
    EXPECT_NE(text.find("test_runner", backtrace), std::string::npos) << text; // the program's own frames
    EXPECT_EQ(text.find("Memory map:"), std::string::npos);
}

TEST_F(CrashReport, FullReportAddsTheMemoryMapAndAbortIsCaught) {
    CrashChild(SIGABRT, true);
    const std::string text = Read(OnlyReport());
    EXPECT_NE(text.find("Signal: 6 (SIGABRT)"), std::string::npos) << text;
    EXPECT_NE(text.find("Memory map:\n"), std::string::npos);
    // Linux labels the main thread's stack this way in a process's memory map, so finding it shows
    // that real map lines follow the heading.
    EXPECT_NE(text.find("[stack]"), std::string::npos);
}
