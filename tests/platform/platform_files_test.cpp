/*
 * Checks where the program finds itself and its per-user data and configuration folders. The
 * folder tests set the environment variables through scoped objects and compare the paths that
 * result.
 */
#include "platform/platform_files.h"

#include <gtest/gtest.h>

#include "support/scoped_variable.h"

#include <filesystem>
#include <string>

TEST(PlatformFiles, ExecutableFolderHoldsTheRunningProgram) {
    const std::string path = PlatformFiles_GetExecutablePath();
    const std::string folder = PlatformFiles_GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Finding the folder at position 0 means that it is a prefix of the path; with its closing
    // slash, a file name can be appended directly.
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
}

TEST(PlatformFiles, LocalAppDataFollowsXdg) {
    struct Case {
        const char* dataHome;
        const char* home;
        std::string expected;
    };
    // A trailing slash is dropped, a relative or empty XDG_DATA_HOME counts as unset, and a home
    // of "/" gives no double slash.
    const Case cases[] = {
        {"/data/home/", "/home/u", "/data/home"},
        {"relative/ignored", "/home/u", "/home/u/.local/share"},
        {"", "/home/u/", "/home/u/.local/share"},
        {nullptr, "/", "/.local/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(PlatformFiles_GetLocalAppDataFolder(), c.expected);
    }
    // Without HOME the account's home folder is used.
    ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
    ScopedVariable home("HOME", nullptr);
    const std::string folder = PlatformFiles_GetLocalAppDataFolder();
    // An account without a home folder is allowed to give an empty result.
    EXPECT_TRUE(folder.empty() || folder.ends_with("/.local/share"));
}

TEST(PlatformFiles, RoamingAppDataFollowsXdgConfig) {
    ScopedVariable home("HOME", "/home/u");
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/cfg/");
        EXPECT_EQ(PlatformFiles_GetRoamingAppDataFolder(), "/cfg");
    }
    ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(PlatformFiles_GetRoamingAppDataFolder(), "/home/u/.config");
}
