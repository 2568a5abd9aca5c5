/*
 * Checks the folder lookups, whole-file reading and path resolution of the platform file layer
 * against the real environment and file system. The environment tests set XDG_DATA_HOME,
 * XDG_CONFIG_HOME and HOME through ScopedVariable objects that must outlive the lookup they steer.
 * The file tests build a scratch folder under the system's temporary folder and remove it as their
 * last step, which a failed EXPECT does not skip.
 */
#include "platform/files/platform_files.h"

#include "base/memory/memory_manager_control.h"
#include "platform/files/platform_place.h"

#include <gtest/gtest.h>

#include "support/scoped_variable.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include <unistd.h>

TEST(PlatformFiles, ExecutableFolderHoldsTheRunningProgram) {
    const std::string path = PlatformFiles_GetExecutablePath();
    const std::string folder = PlatformFiles_GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Searching backwards from position 0 can match only at index 0, so this asks whether the path
    // starts with the folder.
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
}

TEST(PlatformFiles, LocalAppDataFollowsXdg) {
    struct Case {
        const char* dataHome;
        const char* home;
        std::string expected;
    };
    // A trailing slash is dropped, and a relative, empty or unset XDG_DATA_HOME gives way to HOME.
    // A HOME of "/" must give "/.local/share", without a doubled slash.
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
    // The result depends on the account running the test, so only its ending is checked, and an
    // empty answer is accepted.
    EXPECT_TRUE(folder.empty() || folder.ends_with("/.local/share"));
}

TEST(PlatformFiles, RoamingAppDataFollowsXdgConfig) {
    ScopedVariable home("HOME", "/home/u");
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/cfg/");
        EXPECT_EQ(PlatformFiles_GetRoamingAppDataFolder(), "/cfg");
    }
    // The block above has ended, so its object for the same variable is destroyed before this one
    // is made.
    ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(PlatformFiles_GetRoamingAppDataFolder(), "/home/u/.config");
}

TEST(PlatformFiles, ReadWholeFillsTheBufferItWasGiven) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "hc_read_whole";
    // The folder's name is fixed, so leftovers of an interrupted run are cleared first.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "folder");
    {
        std::FILE* file = std::fopen((root / "data.bin").c_str(), "wb");
        std::fputs("abc\\def", file);
        std::fclose(file);
        std::fclose(std::fopen((root / "empty.bin").c_str(), "wb"));
    }
    const auto intoString = [](uint64_t size, void* context) -> void* {
        auto* text = static_cast<std::string*>(context);
        // The string is sized before data() is taken, since growing it may move its storage.
        text->assign(size, '\0');
        return text->data();
    };
    std::string text;
    // 99 matches neither expected size, so the checks below show that the size was really written.
    uint64_t size = 99;
    EXPECT_TRUE(PlatformFiles_ReadWhole((root / "data.bin").c_str(), intoString, &text, &size));
    EXPECT_EQ(text, "abc\\def");
    EXPECT_EQ(size, 7u);
    // '\' separates folders on the way in, as everywhere in this layer.
    const std::string backslashed = root.string() + "\\empty.bin";
    EXPECT_TRUE(PlatformFiles_ReadWhole(backslashed.c_str(), intoString, &text, &size));
    EXPECT_EQ(size, 0u);

    const auto refuse = [](uint64_t, void*) -> void* { return nullptr; };
    EXPECT_FALSE(PlatformFiles_ReadWhole((root / "data.bin").c_str(), refuse, nullptr, &size));
    EXPECT_FALSE(PlatformFiles_ReadWhole((root / "missing.bin").c_str(), intoString, &text, &size));
    EXPECT_FALSE(PlatformFiles_ReadWhole((root / "folder").c_str(), intoString, &text, &size));
    EXPECT_FALSE(PlatformFiles_ReadWhole(nullptr, intoString, &text, &size));
    std::filesystem::remove_all(root);
}

// Memory refused at any request of a place's opening or a path's resolution leaves no copy of the
// system's resolution behind (the leak checker at the exit would see it).
TEST(PlatformFiles, TheSystemsResolutionIsFreedWhenItsCopyIsRefused) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("hc_resolve_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "a");
    const std::string file = (root / "a" / "f.bin").string();
    // Each pass allows one request more than the last, moving the refusal along the sequence; a
    // pass that meets no refusal must resolve the path.
    for (int64_t allowed = 0; allowed < 64; ++allowed) {
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            PlatformPlace::Open(root.c_str(), file.c_str(), true);
            std::string resolved;
            EXPECT_TRUE(PlatformFiles_RealPath(file.c_str(), resolved));
        } catch (const std::bad_alloc&) {
        }
        // Reached after success and after a caught bad_alloc alike, so the countdown does not
        // carry over into remove_all, which allocates too.
        MemoryManager_SetThreadHeapCountdown(-1);
    }
    std::filesystem::remove_all(root);
}
