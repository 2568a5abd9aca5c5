/*
 * Tests the move that turns a file named with '@' signs into a nested path inside the game folder,
 * using real files in a temporary folder. A test writes files into game, calls Move() once, and
 * checks the returned number of moved files together with what is on disk afterwards. The folder
 * outside sits next to game, so a name or link that leads out of the game folder leaves a visible
 * trace. A refused file must keep its name and its contents.
 */
#include "storage/at_file_move.h"

#include "base/console/console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AtFileMove : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("at_move_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left this path behind, and process ids repeat; old files would
        // change the counts.
        fs::remove_all(root);
        game = root / "game";
        outside = root / "outside";
        fs::create_directories(game);
        fs::create_directories(outside);
    }
    void TearDown() override {
        // Only one test creates ro@x, so elsewhere this call fails; the error code overload keeps
        // that from throwing out of TearDown.
        fs::permissions(game / "ro@x", fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::string Read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int Move() { return Runner_MoveAtFiles(game.c_str()); }

    fs::path root, game, outside;
    std::error_code ignored;
};

} // namespace

TEST_F(AtFileMove, EveryAtBecomesAFolderLevel) {
    Write(game / "a@b@c.txt", "deep");
    Write(game / "d@e.txt", "shallow");
    Write(game / "plain.txt", "stays");
    fs::create_directory(game / "d"); // an existing folder is used as it is
    EXPECT_EQ(Move(), 2);
    EXPECT_EQ(Read(game / "a" / "b" / "c.txt"), "deep");
    EXPECT_EQ(Read(game / "d" / "e.txt"), "shallow");
    EXPECT_FALSE(fs::exists(game / "a@b@c.txt"));
    EXPECT_TRUE(fs::exists(game / "plain.txt"));
}

TEST_F(AtFileMove, HiddenReadOnlyFoldersAndLinksStay) {
    Write(game / ".hidden@x", "h");
    Write(game / "ro@x", "r");
    fs::permissions(game / "ro@x", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory(game / "dir@x");
    Write(game / "target", "t");
    fs::create_symlink(game / "target", game / "lnk@x");
    EXPECT_EQ(Move(), 0);
    // symlink_status looks at the link itself, so lnk@x is checked as an entry of its own and not
    // through its target.
    for (const char* name : {".hidden@x", "ro@x", "dir@x", "lnk@x"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(game / name))) << name;
    for (const char* folder : {".hidden", "ro", "dir", "lnk"})
        EXPECT_FALSE(fs::exists(game / folder)) << folder;
}

TEST_F(AtFileMove, NamesThatWouldLeaveTheFolderAreRefused) {
    // A sign at the start, at the end or doubled gives an empty part. Backslashes are ordinary
    // characters in a Linux file name, so the last two are single files in game.
    const char* names[] = {"@abs",   "a@@b",  "tail@",       "..@x",
                           "a@..@x", "a@.@x", "a\\..\\..@x", "..\\outside@x"};
    for (const char* name : names)
        Write(game / name, name);
    EXPECT_EQ(Move(), 0);
    for (const char* name : names)
        EXPECT_EQ(Read(game / name), name);
    EXPECT_TRUE(fs::is_empty(outside));
    // Taken as a path, a\..\..@x would be game/a/../../x, which is root/x.
    EXPECT_FALSE(fs::exists(root / "x"));
}

// The folder walk refuses "." and ".." parts too, so the outcome alone would not show a gap in the
// name check; its own refusal line does. (A name starting with '.' is hidden and never looked at.)
TEST_F(AtFileMove, DotPartsAreRefusedByTheNameCheckItself) {
    const char* names[] = {"a@..@x", "a@b@..", "a@.@x"};
    for (const char* name : names)
        Write(game / name, name);
    const bool wasAvailable = DebugConsole().IsAvailable();
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    const int moved = Move();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The console is shared by the whole process, so its earlier state is put back.
    DebugConsole().SetAvailable(wasAvailable);
    EXPECT_EQ(moved, 0);
    for (const char* name : names) {
        const std::string line =
            "Not moving \"" + std::string(name) + "\": its name would lead outside the folder\n";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
        EXPECT_EQ(Read(game / name), name);
    }
    // The first parts of a@b@.. are harmless, so a folder made before the whole name was checked
    // would show up here.
    EXPECT_FALSE(fs::exists(game / "a"));
}

TEST_F(AtFileMove, LinksFilesAndTargetsInTheWayStopTheMove) {
    fs::create_directory_symlink(outside, game / "out");
    // Following the link out would put the file escaped into outside.
    Write(game / "out@escaped", "1");
    Write(game / "file", "not a folder");
    Write(game / "file@x", "2");
    fs::create_directory(game / "full");
    Write(game / "full" / "taken", "old");
    Write(game / "full@taken", "new");
    EXPECT_EQ(Move(), 0);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(Read(game / "full" / "taken"), "old");
    EXPECT_EQ(Read(game / "full@taken"), "new");
    EXPECT_EQ(Read(game / "file@x"), "2");
}
