// The file built-ins against links and archives that try to lead out of the save area: links made in
// the test's own save area to a folder and a file outside it, and zip archives built here.
#include "io/builtins/file_builtins.h"
#include "io/builtins/file_family.h"

#include "audio/ogg/ogg_channel.h"
#include "audio/sound/audio_sound.h"
#include "audio/sound/audio_streams.h"
#include "audio/sound/sound_table.h"
#include "io/file/file_find.h"
#include "io/file/load_save_file.h"
#include "runner/functions/unzip_file.h"
#include "runtime/registries/code_function.h"
#include "storage/file_system.h"
#include "storage/load_save.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/ogg_files.h"
#include "support/save_area_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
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

    // Every name file_find_first and file_find_next answer for the pattern and mask.
    std::vector<std::string> Found(const std::string& pattern, int mask) {
        std::vector<std::string> names;
        for (std::string name = testvalues::TextOf(*CallBuiltin("file_find_first", {Text(pattern), testvalues::Real(mask)}).get());
             !name.empty(); name = testvalues::TextOf(*CallBuiltin("file_find_next").get()))
            names.push_back(name);
        CallBuiltin("file_find_close");
        return names;
    }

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
    EXPECT_FALSE(Platform_FileExists(secret.c_str()));
    EXPECT_EQ(Platform_RenameFile(secret.c_str(), (Prefix() / "taken.txt").c_str()), -1);
    std::string made = through + "/made/below";
    EXPECT_FALSE(Platform_CreateDirectoryTree(made.data()));
    fs::create_directories(Outside() / "tree");
    EXPECT_FALSE(Platform_DeleteDirectory((through + "/tree").c_str()));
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

// A search or an attribute query through a link that leads out tells nothing of what lies outside:
// such a link is described as itself, while a link that stays inside still leads where it points.
TEST_F(SaveAreaLinks, SearchesAndAttributesTellNothingFromOutside) {
    fs::create_directories(Prefix() / "real");
    Write(Prefix() / "real" / "mine.txt", "mine");
    fs::create_symlink(Prefix() / "real", Prefix() / "alias");
    constexpr int kAll = 0x37;
    std::vector<std::string> throughLinkOut, throughAlias;
    std::vector<double> attributes;
    DebugConsoleOutput([&] {
        throughLinkOut = Found("linkdir/*", 0);
        throughAlias = Found("alias/*", 0);
        for (const char* name : {"linkdir", "linkfile", "alias"})
            attributes.push_back(Call("file_attributes", {Text(name), testvalues::Real(kAll)}));
    });
    EXPECT_EQ(throughLinkOut, std::vector<std::string>{});
    EXPECT_EQ(throughAlias, std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(attributes, (std::vector<double>{0x04, 0x04, 0x10})) << "a link out is a system entry";
    // The links are listed by their own names, as what they are here.
    FileFindList links;
    LoadSave_FindFiles(&links, (Prefix() / "*link*").c_str(), nullptr, 0x10);
    EXPECT_EQ(std::set<std::string>(links.names.begin(), links.names.end()),
              (std::set<std::string>{"linkdir", "linkfile"}));

    // A pattern the save area handed out is checked when the search opens its folder.
    FileFindList handedOut;
    LoadSave_FindFiles(&handedOut, (Prefix() / "linkdir" / "*").c_str(), nullptr, 0);
    EXPECT_EQ(handedOut.names, std::vector<std::string>{});
}

// A game without a name saves into its own folder: the game-folder half of a search is then a search
// of the save area too, and stays inside it.
TEST_F(SaveAreaLinks, ASearchOfTheGameFolderAsSaveAreaStaysInside) {
    g_LoadedGame.gameName = "";
    IO_ResetSavePrePend();
    fs::create_symlink(Outside(), Game() / "linkout");
    std::vector<std::string> found;
    DebugConsoleOutput([&] { found = Found("linkout/*", 0); });
    EXPECT_EQ(found, std::vector<std::string>{});
}

// A stream's file is opened, on whichever thread plays it, as the file inside the save area: a file or
// a folder swapped for a link out after the stream was made is not followed.
TEST_F(SaveAreaLinks, AStreamOpensOnlyItsFileInside) {
    const std::vector<uint8_t> ogg = oggtest::MakeOgg(1, 22050, 2000);
    const std::string bytes(ogg.begin(), ogg.end());
    Write(Outside() / "song.ogg", bytes);
    struct Case {
        const char* name;
        fs::path swapped; // what becomes a link to the outside folder or its file
        fs::path target;
    };
    const Case cases[] = {
        {"song.ogg", Prefix() / "song.ogg", Outside() / "song.ogg"},
        {"music/song.ogg", Prefix() / "music", Outside()},
    };
    for (const Case& c : cases) {
        Write(Prefix() / c.name, bytes);
        const int32_t id = Audio_CreateStream(c.name);
        ASSERT_GE(id, 0) << c.name;
        cAudio_Sound* stream = Audio_GetSound(id);
        const auto opens = [stream] {
            bool opened = false;
            std::thread([&] {
                SOggChannel channel;
                channel.sound = stream;
                opened = channel.OpenFile(nullptr);
            }).join();
            return opened;
        };
        EXPECT_TRUE(opens()) << c.name;
        fs::remove_all(c.swapped);
        fs::create_symlink(c.target, c.swapped);
        EXPECT_FALSE(opens()) << c.name;
    }
    Audio_FreeSounds();
}
