// The file built-ins against links and archives that try to lead out of the save area: links made in
// the test's own save area to a folder and a file outside it, and zip archives built here.
#include "io/builtins/file_builtins.h"
#include "io/builtins/file_family.h"

#include "io/file/load_save_file.h"
#include "runner/functions/unzip_file.h"
#include "runtime/registries/code_function.h"
#include "storage/file_system.h"
#include "storage/load_save.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/save_area_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SaveAreaLinks : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        Function_File_Init();
        FileFamily_SetLink({nullptr, nullptr, Command_UnzipFile});
        Write(Outside() / "secret.txt", "secret");
        fs::create_directories(Prefix());
        fs::create_symlink(Outside() / "secret.txt", Prefix() / "linkfile");
        fs::create_symlink(Outside(), Prefix() / "linkdir");
    }
    void TearDown() override {
        LoadSave_CloseAllFiles();
        for (int handle = 1; handle < 32; ++handle)
            CallBuiltin("file_text_close", {testvalues::Real(handle)});
        FileFamily_SetLink({});
        Function_FreeTable();
        SaveAreaWorld::TearDown();
    }

    fs::path Outside() const { return Root() / "outside"; }

    // Every entry of the outside folder, with the contents of its files.
    std::set<std::pair<std::string, std::string>> OutsideNow() const {
        std::set<std::pair<std::string, std::string>> found;
        for (const auto& entry : fs::recursive_directory_iterator(Outside()))
            found.insert({fs::relative(entry.path(), Outside()).string(),
                          entry.is_regular_file() ? Read(entry.path()) : "<folder>"});
        return found;
    }

    RValue Text(const std::string& text) {
        m_texts.push_back(testvalues::Held::Text(text.c_str()));
        return *m_texts.back().get();
    }
    double Call(const char* name, std::vector<RValue> args) { return CallBuiltinNumber(name, std::move(args)); }

    // A zip archive at path of (name, contents) entries, each stored under exactly its name.
    static void Archive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, contents] : entries) {
            zip_source_t* source = zip_source_buffer(zip, contents.data(), contents.size(), 0);
            EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
        }
        EXPECT_EQ(zip_close(zip), 0);
    }

    const std::set<std::pair<std::string, std::string>> kUntouched{{"secret.txt", "secret"}};

  private:
    std::vector<testvalues::Held> m_texts;
};

} // namespace

TEST_F(SaveAreaLinks, UnzipNeitherWritesNorReadsThroughALink) {
    Archive(Prefix() / "pack.zip", {{"linkfile", "overwritten"}, {"linkdir/new.txt", "planted"}, {"a.txt", "in"}});
    DebugConsoleOutput([&] { Call("zip_unzip", {Text("pack.zip"), Text(".")}); });
    EXPECT_EQ(OutsideNow(), kUntouched);
    EXPECT_EQ(Read(Prefix() / "a.txt"), "in");
    // The entry replaced the link itself with a file of the save area.
    EXPECT_FALSE(fs::is_symlink(Prefix() / "linkfile"));
    EXPECT_EQ(Read(Prefix() / "linkfile"), "overwritten");

    // A destination that is a link leading out extracts nothing.
    DebugConsoleOutput([&] { Call("zip_unzip", {Text("pack.zip"), Text("linkdir")}); });
    EXPECT_EQ(OutsideNow(), kUntouched);

    // An archive reached through a link is not opened.
    Archive(Outside() / "far.zip", {{"far.txt", "from outside"}});
    fs::create_symlink(Outside() / "far.zip", Prefix() / "linkzip");
    double count = -1;
    DebugConsoleOutput([&] { count = Call("zip_unzip", {Text("linkzip"), Text("got")}); });
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(fs::exists(Prefix() / "got" / "far.txt"));
}

TEST_F(SaveAreaLinks, FileBuiltinsStayInside) {
    std::vector<double> answers;
    DebugConsoleOutput([&] {
        answers = {Call("file_copy", {Text("linkfile"), Text("copy.txt")}), Call("file_exists", {Text("linkfile")}),
                   Call("file_text_open_read", {Text("linkfile")}),
                   Call("file_bin_open", {Text("linkfile"), testvalues::Real(0)}),
                   Call("file_delete", {Text("linkdir/secret.txt")}),
                   Call("directory_create", {Text("linkdir/made")})};
        CallBuiltin("file_rename", {Text("linkdir/secret.txt"), Text("taken.txt")});
        CallBuiltin("directory_destroy", {Text("linkdir")});
    });
    EXPECT_EQ(answers, (std::vector<double>{-1, 0, -1, -1, 0, 0}));
    EXPECT_FALSE(fs::exists(Prefix() / "copy.txt"));
    EXPECT_FALSE(fs::exists(Prefix() / "taken.txt"));
    EXPECT_EQ(OutsideNow(), kUntouched);

    // Writing onto a link replaces the link.
    const double handle = Call("file_text_open_write", {Text("linkfile")});
    ASSERT_GT(handle, 0);
    CallBuiltin("file_text_write_string", {testvalues::Real(handle), Text("mine")});
    CallBuiltin("file_text_close", {testvalues::Real(handle)});
    EXPECT_EQ(Read(Prefix() / "linkfile"), "mine");
    EXPECT_EQ(OutsideNow(), kUntouched);
}

// A path the save area handed out is checked again when it is opened: a folder that became a link
// afterwards is not followed, whichever operation opens it.
TEST_F(SaveAreaLinks, APathHandedOutIsCheckedWhenOpened) {
    const std::string through = (Prefix() / "linkdir").string();
    const std::string secret = through + "/secret.txt";
    uint32_t size = 0;
    EXPECT_EQ(LoadSave_ReadWholeFile(secret.c_str(), &size), nullptr);
    for (const char* mode : {"rb", "r+", "wb", "a"}) {
        std::FILE* stream = LoadSave_fopenUTF8(secret.c_str(), mode);
        EXPECT_EQ(stream, nullptr) << mode;
        if (stream != nullptr) std::fclose(stream);
    }
    EXPECT_FALSE(LoadSaveWriter((through + "/planted.txt").c_str()).Good());
    EXPECT_FALSE(LoadSaveWriter((through + "/deeper/planted.txt").c_str()).Good());
    EXPECT_FALSE(IO_FileExists(secret.c_str()));
    EXPECT_EQ(IO_RenameFile(secret.c_str(), (Prefix() / "taken.txt").c_str()), -1);
    std::string made = through + "/made/below";
    EXPECT_FALSE(IO_CreateDirectoryTree(made.data()));
    fs::create_directories(Outside() / "tree");
    EXPECT_FALSE(IO_DeleteDirectory((through + "/tree").c_str()));
    fs::remove(Outside() / "tree");
    EXPECT_EQ(OutsideNow(), kUntouched);

    // Links that stay inside the save area still lead where they point.
    fs::create_directories(Prefix() / "real");
    fs::create_symlink(Prefix() / "real", Prefix() / "alias");
    LoadSaveWriter writer((Prefix() / "alias" / "f.txt").c_str());
    ASSERT_TRUE(writer.Write("ok", 2) && writer.Commit());
    EXPECT_EQ(Read(Prefix() / "real" / "f.txt"), "ok");
}

// A name the save area refuses gives no handle: every file-opening built-in answers -1.
TEST_F(SaveAreaLinks, ARefusedNameOpensNothing) {
    const std::string refused = "../../escape.txt";
    const std::pair<const char*, std::vector<RValue>> opens[] = {
        {"file_text_open_write", {Text(refused)}},
        {"file_text_open_append", {Text(refused)}},
        {"file_text_open_read", {Text(refused)}},
        {"file_bin_open", {Text(refused), testvalues::Real(1)}},
        {"file_bin_open", {Text(refused), testvalues::Real(2)}},
        {"file_text_open_write", {Text("linkdir/x.txt")}},
    };
    for (const auto& [name, args] : opens) {
        double handle = 0;
        const std::string printed = DebugConsoleOutput([&] { handle = Call(name, args); });
        EXPECT_EQ(handle, -1) << name;
        EXPECT_NE(printed.find("not allowing file operation"), std::string::npos) << name << ": " << printed;
    }
    EXPECT_FALSE(fs::exists(Root().parent_path() / "escape.txt"));
    EXPECT_EQ(OutsideNow(), kUntouched);
}

TEST_F(SaveAreaLinks, AZipBombIsStoppedAndWhatItWroteRemoved) {
    const std::string zeros(8u << 20, '\0'); // deflates to a few kilobytes
    Archive(Prefix() / "bomb.zip", {{"first.txt", "kept"}, {"bomb.bin", zeros}, {"after.txt", "never"}});
    ASSERT_LT(fs::file_size(Prefix() / "bomb.zip") * kUnzipLimits.ratio, zeros.size());
    double count = -1;
    const std::string printed = DebugConsoleOutput([&] { count = Call("zip_unzip", {Text("bomb.zip"), Text("x")}); });
    EXPECT_EQ(count, 0) << "the archive answers failure";
    EXPECT_NE(printed.find("UNZIP: bomb.bin extracts past the limit of"), std::string::npos) << printed;
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(Prefix() / "x"))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"first.txt"}) << "nothing of the refused entry stays";
}
