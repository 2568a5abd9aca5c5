/*
 * Checks that IO_SetWorkingFolder cuts a game file's path down to its folder, keeps that in the
 * global g_WorkingFolder and logs it. The first folder set stays for the process, so each test
 * clears the global before and after through WorkingFolderReset.
 */
#include "storage/working_folder.h"

#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WorkingFolderReset {
    WorkingFolderReset() { Clear(); }
    ~WorkingFolderReset() {
        Clear();
        LoaderConsole_SetVisible(false);
    }
    static void Clear() {
        MemoryManager_Free(g_WorkingFolder);
        // Back to null after the free: a folder still set would make the next IO_SetWorkingFolder
        // keep it.
        g_WorkingFolder = nullptr;
    }
};

} // namespace

TEST(WorkingFolder, FolderOfTheGameFileByItsSeparators) {
    struct Case {
        const char* gameFile;
        const char* folder;
        bool logged;
    } cases[] = {
        {"C:\\games\\horn\\data.win", "C:\\games\\horn\\", true},
        {"/games/horn/data.win", "/games/horn/", true},
        {"/games/horn\\sub\\data.win", "/games/", true}, // the last '/' wins, backslashes after it too
        {"data.win", "", false},
        {"/data.win", "", false}, // the only separator is the first character
    };
    for (const Case& c : cases) {
        WorkingFolderReset reset;
        LoaderConsole_SetVisible(true);
        testing::internal::CaptureStdout();
        IO_SetWorkingFolder(c.gameFile);
        const std::string log = testing::internal::GetCapturedStdout();
        // Without a usable separator the global still gets an empty string, not null.
        ASSERT_NE(g_WorkingFolder, nullptr) << c.gameFile;
        EXPECT_STREQ(g_WorkingFolder, c.folder) << c.gameFile;
        const std::string pwd = std::string("####!!!!$$$$$$ pwd - ") + c.folder + "\n";
        // Compared with logged, so rows marked false require that the line is absent.
        EXPECT_EQ(log.find(pwd) != std::string::npos, c.logged) << c.gameFile << ": " << log;
    }
}

TEST(WorkingFolder, SetOnceForTheProcess) {
    WorkingFolderReset reset;
    IO_SetWorkingFolder("/first/data.win");
    IO_SetWorkingFolder("/second/data.win");
    EXPECT_STREQ(g_WorkingFolder, "/first/");
}
