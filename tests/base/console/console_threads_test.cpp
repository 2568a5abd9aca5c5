// Four threads logging through the consoles at once: every line reaches the log files and the
// standard output whole. Built alone under ThreadSanitizer as well.
#include "base/console/console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kLines = 300;

// Every line of text is one of the lines the threads wrote, and each was written once.
void ExpectWholeLines(const std::string& text, int threads, int lines) {
    std::map<std::string, int> seen;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) ++seen[line];
    ASSERT_EQ(seen.size(), static_cast<size_t>(threads * lines));
    for (const auto& [line, count] : seen) {
        EXPECT_EQ(count, 1) << line;
        int thread = -1, number = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &number), 2) << line;
        const std::string expected = "thread " + std::to_string(thread) + " line " + std::to_string(number) +
                                     " " + std::string(static_cast<size_t>(200 + thread * 50), 'a' + thread);
        EXPECT_EQ(line, expected);
    }
}

TEST(ConsoleThreads, FourThreadsLoggingGiveWholeLines) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hc_console_threads_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path debugLog = folder / "debug.log";
    const std::filesystem::path releaseLog = folder / "release.log";
    Console_SetLogFile(true, debugLog.c_str());
    Console_SetLogFile(false, releaseLog.c_str());
    const bool wasDebug = DebugConsole().IsAvailable();
    const bool wasRelease = ReleaseConsole().IsAvailable();
    DebugConsole().SetAvailable(true);
    ReleaseConsole().SetAvailable(true);

    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string tail(static_cast<size_t>(200 + t * 50), static_cast<char>('a' + t));
            // The older-layout path formats straight to the standard output; both kinds log.
            TConsole& console = t % 2 == 0 ? DebugConsole() : ReleaseConsole();
            for (int i = 0; i < kLines; ++i) console.Output("thread %d line %d %s\n", t, i, tail.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    Console_SetLogFile(true, nullptr);
    Console_SetLogFile(false, nullptr);
    DebugConsole().SetAvailable(wasDebug);
    ReleaseConsole().SetAvailable(wasRelease);

    ExpectWholeLines(printed, kThreads, kLines);
    std::stringstream logged;
    logged << std::ifstream(debugLog).rdbuf() << std::ifstream(releaseLog).rdbuf();
    ExpectWholeLines(logged.str(), kThreads, kLines);
    std::filesystem::remove_all(folder);
}

} // namespace
