// Starting a program without waiting for it, and reaping it once it has ended.
#include "platform/system/platform_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The process ids of the calling thread's children, from the kernel's list.
std::string HostStartChildren() {
    std::ifstream list("/proc/thread-self/children");
    std::stringstream text;
    text << list.rdbuf();
    return text.str();
}

// Polls the condition for up to a minute: each step is short, the bound only keeps a fault from hanging.
template <typename Condition> bool HostStartWaitFor(Condition condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The program runs on after the start answers (it waits for a file the test makes only afterwards),
// and once it has ended the next start reaps it: no ended child is left behind.
TEST(PlatformHostStart, AnswersWhileTheProgramRunsAndReapsItAfterItsEnd) {
    const fs::path folder = fs::temp_directory_path() / ("host_start_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string started = (folder / "started").string();
    const std::string go = (folder / "go").string();
    const std::string script = "touch '" + started + "'; i=0; while [ ! -e '" + go +
                               "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; [ -e '" + go + "' ]";
    ASSERT_TRUE(PlatformHost_Start({"sh", "-c", script}));
    EXPECT_FALSE(fs::exists(go));
    ASSERT_TRUE(HostStartWaitFor([&] { return fs::exists(started); }));
    const std::string children = HostStartChildren();
    ASSERT_NE(children, "") << "still running";
    const std::string child = children.substr(0, children.find(' '));
    std::ofstream(go).put('x');
    // Ended, but not reaped until a later start.
    ASSERT_TRUE(HostStartWaitFor([&] {
        std::ifstream stat("/proc/" + child + "/stat");
        std::string pid, name, state;
        stat >> pid >> name >> state;
        return state == "Z";
    }));
    ASSERT_TRUE(PlatformHost_Start({"true"}));
    EXPECT_EQ((" " + HostStartChildren()).find(" " + child + " "), std::string::npos);
    EXPECT_FALSE(PlatformHost_Start({"hc-no-such-program-anywhere"}));
    EXPECT_FALSE(PlatformHost_Start({}));
    fs::remove_all(folder);
}

} // namespace
