/*
 * Checks the Platform_ file functions against the real file system and environment: making and
 * deleting folders, existence queries, renaming, the open-file dialog, splitting names and
 * choosing the temp folder. Tests of the FileSystem fixture build their paths with At() below a
 * fresh root; the others work without it. New texts that the functions return go through Take(),
 * and ScopedEnvironment puts changed variables back when it goes out of scope. Several cases mix
 * '/' and '\' because functions here accept both as separators.
 */
#include "base/memory/memory_manager.h"
#include "storage/file_system.h"
#include "support/next_refusal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Takes ownership of a new text and compares it as a std::string.
std::string Take(char* text) {
    // ASSERT_NE cannot be used in a function that returns a value, so a null text is reported here
    // and then compared as an empty string.
    EXPECT_NE(text, nullptr);
    std::string value = text ? text : "";
    MemoryManager_Free(text);
    return value;
}

void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path) << contents;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    // The stream buffer iterator keeps spaces and newlines, and the empty braces stand for the end
    // of input. A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder per test, removed afterwards.
class FileSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "hc_files_XXXXXX").string();
        // mkdtemp overwrites the six X characters in place and creates the folder, so it needs a
        // writable buffer, and root is taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Entries of a folder without write permission cannot be removed, so the owner's rights on
        // root are restored first.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }
    // An empty relative part gives the root with a trailing separator.
    std::string At(const std::string& relative) const { return (root / relative).string(); }

    fs::path root;
};

// Sets or clears environment variables for one test and restores them.
class ScopedEnvironment {
  public:
    void Set(const char* name, const char* value) {
        // Only the first Set of a name saves the old value. A later Set of the same name, as with
        // PATH below, would otherwise record the test's own value as the one to restore.
        if (!saved.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied because setenv may invalidate what getenv returned. An empty
            // optional marks a variable that was not set, so the destructor clears it instead of
            // leaving it empty.
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace

TEST_F(FileSystem, CreateDirectoryTreeTakesEitherSeparator) {
    fs::create_directory(root / "a");
    std::string path = At("a") + "\\b\\c\\";
    EXPECT_TRUE(Platform_CreateDirectoryTree(path.data()));
    // Linux allows a backslash inside a name, so finding a/b/c as real folders proves that the
    // backslashes were taken as separators.
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    // The call shortens the text by writing a terminator into the buffer, while path keeps its old
    // length. Going through c_str() stops at that terminator; comparing path itself would fail.
    EXPECT_EQ(std::string(path.c_str()), At("a") + "\\b\\c"); // one trailing separator removed in place

    std::string deep = At("x/y/z/");
    EXPECT_TRUE(Platform_CreateDirectoryTree(deep.data()));
    EXPECT_TRUE(fs::is_directory(root / "x" / "y" / "z"));
}

TEST_F(FileSystem, CreateDirectoryTreeEdgeCases) {
    WriteFile(root / "file", "data");
    struct Case {
        std::string path;
        bool made;
    };
    const Case cases[] = {
        {"/", true},                       // the root stands for a bare drive
        {"\\", true},                      //
        {At(""), true},                    // exists already
        {"", false},                       // empty
        {"hc_missing_single_name", false}, // relative, its empty parent cannot be made
        {At("file/sub"), false},           // parent is a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The call may change its argument, so it gets a writable copy of the constant case.
        std::string path = c.path;
        EXPECT_EQ(Platform_CreateDirectoryTree(path.data()), c.made);
    }
    // The refused relative name must not have been made in the working folder either.
    EXPECT_FALSE(fs::exists("hc_missing_single_name"));
    EXPECT_FALSE(Platform_CreateDirectoryTree(nullptr));
}

TEST_F(FileSystem, CreateDirectoryMakesOneLevel) {
    EXPECT_TRUE(Platform_CreateDirectory(At("one").c_str()));
    EXPECT_FALSE(Platform_CreateDirectory(At("one").c_str())); // exists
    // The parent two is missing, and unlike the tree version this call does not make it.
    EXPECT_FALSE(Platform_CreateDirectory(At("two/three").c_str()));
    EXPECT_TRUE(fs::is_directory(root / "one"));
}

TEST_F(FileSystem, ExistenceQueries) {
    fs::create_directory(root / "dir");
    WriteFile(root / "dir" / "file.txt", "x");
    // The queries follow links, so this one counts as a file like its target.
    fs::create_symlink(root / "dir" / "file.txt", root / "link");
    struct Case {
        std::string path;
        bool isFile, isDirectory;
    };
    const Case cases[] = {
        {At("dir"), false, true},
        {At("dir/file.txt"), true, false},
        {At("dir") + "\\file.txt", true, false},
        {At("link"), true, false},
        {At("missing"), false, false},
        {"/dev/null", false, false}, // a device is no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Platform_FileExists(c.path.c_str()), c.isFile);
        EXPECT_EQ(Platform_DirectoryExists(c.path.c_str()), c.isDirectory);
    }
    EXPECT_FALSE(Platform_FileExists(nullptr));
    EXPECT_FALSE(Platform_DirectoryExists(nullptr));
}

TEST_F(FileSystem, DeleteDirectoryRemovesReadOnlyEntriesAndNeverFollowsLinks) {
    fs::create_directories(root / "tree" / "sub" / "locked");
    WriteFile(root / "tree" / "readonly.txt", "r");
    fs::permissions(root / "tree" / "readonly.txt", fs::perms::owner_read);
    WriteFile(root / "tree" / "sub" / "locked" / "inner.txt", "i");
    // Without write permission on locked, an ordinary user cannot unlink inner.txt, so the delete
    // must change the folder's rights before emptying it.
    fs::permissions(root / "tree" / "sub" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory(root / "outside");
    WriteFile(root / "outside" / "keep.txt", "keep");
    // A delete that followed this link would empty outside and lose keep.txt.
    fs::create_directory_symlink(root / "outside", root / "tree" / "sub" / "link");

    EXPECT_TRUE(Platform_DeleteDirectory((At("tree") + "\\").c_str()));
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_EQ(ReadFile(root / "outside" / "keep.txt"), "keep");

    // A link named as the folder itself is refused, and its target is left alone.
    fs::create_directory_symlink(root / "outside", root / "toplink");
    EXPECT_FALSE(Platform_DeleteDirectory(At("toplink").c_str()));
    // With a trailing slash the system resolves the link to its target folder, so this spelling
    // needs its own check.
    EXPECT_FALSE(Platform_DeleteDirectory((At("toplink") + "/").c_str()));
    EXPECT_EQ(ReadFile(root / "outside" / "keep.txt"), "keep");

    EXPECT_FALSE(Platform_DeleteDirectory(At("missing").c_str()));
    EXPECT_FALSE(Platform_DeleteDirectory(At("outside/keep.txt").c_str()));
    EXPECT_FALSE(Platform_DeleteDirectory(nullptr));
}

TEST_F(FileSystem, RenameFileNeverReplaces) {
    WriteFile(root / "old.txt", "old");
    WriteFile(root / "taken.txt", "taken");
    fs::create_directory(root / "dir");

    // A plain POSIX rename would silently replace taken.txt, so both files are read back to show
    // that neither changed.
    EXPECT_EQ(Platform_RenameFile(At("old.txt").c_str(), At("taken.txt").c_str()), -1);
    EXPECT_EQ(ReadFile(root / "taken.txt"), "taken");
    EXPECT_EQ(ReadFile(root / "old.txt"), "old");

    EXPECT_EQ(Platform_RenameFile(At("old.txt").c_str(), (At("dir") + "\\new.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(root / "dir" / "new.txt"), "old");
    EXPECT_FALSE(fs::exists(root / "old.txt"));

    EXPECT_EQ(Platform_RenameFile(At("missing").c_str(), At("other").c_str()), -1);
    EXPECT_EQ(Platform_RenameFile(nullptr, At("other").c_str()), -1);
}

TEST_F(FileSystem, OpenFileDialogAnswersTheChosenPathOrNull) {
    // Stand-ins for the dialog program, found through PATH.
    const auto install = [&](const std::string& folder, const std::string& body) {
        fs::create_directory(root / folder);
        WriteFile(root / folder / "zenity", "#!/bin/sh\n" + body);
        fs::permissions(root / folder / "zenity", fs::perms::owner_all);
        return At(folder);
    };
    // The script writes its arguments to args, one per line, then prints a path. printf turns the
    // octal \303\251 into the bytes C3 A9, and the single quotes keep the shell from running $(x).
    // The closing newline must be gone from the answer.
    const std::string picks = install("picks", "printf '%s\\n' \"$@\" > \"" + At("args") +
                                                   "\"\nprintf '/home/u/caf\\303\\251 $(x).txt\\n'\n");
    const std::string cancels = install("cancels", "exit 1\n");
    fs::create_directory(root / "empty");

    ScopedEnvironment environment;
    environment.Set("PATH", picks.c_str());
    char* chosen = Platform_GetOpenFileName();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(Take(chosen), "/home/u/caf\xC3\xA9 $(x).txt");
    // The filter stays on one line, which shows that it arrived as a single argument, neither
    // split at its spaces nor expanded at its stars.
    EXPECT_EQ(ReadFile(root / "args"), "--file-selection\n--file-filter=All Files (*.*) | *\n");

    environment.Set("PATH", cancels.c_str());
    EXPECT_EQ(Platform_GetOpenFileName(), nullptr);
    // With no zenity in PATH the answer is null, the same as for a cancelled dialog.
    environment.Set("PATH", At("empty").c_str());
    EXPECT_EQ(Platform_GetOpenFileName(), nullptr);
}

TEST(FileNames, Parts) {
    struct Case {
        const char* path;
        const char* ext;
        const char* name;
    };
    const Case cases[] = {
        {"archive.tar.gz", ".gz", "archive.tar.gz"},
        {"README", "", "README"},
        {"dir/sub\\file.txt", ".txt", "file.txt"},
        {"v1.2/notes", ".2/notes", "notes"}, // the last dot anywhere counts
        {"folder/", "", ""},
        {"C:\\game\\data.win", ".win", "data.win"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Take(Platform_FilenameExt(c.path)), c.ext);
        EXPECT_EQ(Take(Platform_FilenameName(c.path)), c.name);
        // The drive part is empty even for the path that starts with C:.
        EXPECT_EQ(Take(Platform_FilenameDrive(c.path)), "");
    }
    EXPECT_EQ(Take(Platform_FilenameExt(nullptr)), "");
    EXPECT_EQ(Take(Platform_FilenameName(nullptr)), "");
}

TEST(TempFolder, ChosenFromTheEnvironment) {
    const std::string tooLong(257, 'x');
    struct Case {
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        std::string expected;
    };
    // TMPDIR goes before TEMP, TEMP before TMP, and /tmp is the last resort. An empty value or one
    // of 257 characters is passed over, so the third case ends at TMP.
    const Case cases[] = {
        {"/var/tmpdir", "/t/temp", "/t/tmp", "/var/tmpdir"},
        {nullptr, "/t/temp", "/t/tmp", "/t/temp"},
        {"", nullptr, "/t/tmp", "/t/tmp"},
        {tooLong.c_str(), nullptr, nullptr, "/tmp"},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnvironment environment;
        environment.Set("TMPDIR", c.tmpdir);
        environment.Set("TEMP", c.temp);
        environment.Set("TMP", c.tmp);
        EXPECT_STREQ(Platform_InitTempFolder(), c.expected.c_str());
        EXPECT_EQ(Take(Platform_GetTempFolder()), c.expected);
    }
}

// A choice refused its copy, the refusal raised as a game raises it, keeps the folder chosen before.
TEST(TempFolder, AChoiceRefusedItsCopyKeepsTheOldOne) {
    ScopedEnvironment environment;
    environment.Set("TMPDIR", "/var/before");
    ASSERT_STREQ(Platform_InitTempFolder(), "/var/before");
    environment.Set("TMPDIR", "/var/after");
    // Each round aims the refusal at the allocation after the first served ones, so successive
    // rounds reach successive allocations. If the call made one allocation, round 0 would see 1 >
    // 0 and go on, and round 1 would see 1 > 1 fail and stop.
    for (int64_t served = 0;; ++served) {
        SCOPED_TRACE(served);
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        bool raised = false;
        {
            // The inner block ends the refusal before Platform_GetTempFolder makes its own copy
            // below.
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
            try {
                (void)Platform_InitTempFolder();
            } catch (const std::bad_alloc&) {
                raised = true;
            }
        }
        // The count is read before Take runs, so that only the allocations of the choice are
        // compared with served.
        const bool refused = MemoryManager_ThreadAllocationCount() - before > static_cast<uint64_t>(served);
        EXPECT_EQ(Take(Platform_GetTempFolder()), raised ? "/var/before" : "/var/after");
        // Stopping at a failure keeps a broken count from looping without end.
        if (!refused || HasFailure()) break;
    }
}

TEST(CurrentDirectory, MatchesTheProcess) {
    EXPECT_EQ(Take(Platform_GetCurrentDirectory()), fs::current_path().string());
}
