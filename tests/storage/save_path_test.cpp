/*
 * Checks how a name becomes a file path: save names land under Prefix(), bundle names under
 * Game(), and a name that is not allowed gives an empty path. The mapping is checked first by its
 * text and its console messages, then through the write, read, exists and delete calls, which have
 * to respect the same bounds. The sandbox lists and the sandbox flag in g_LoadedGame are globals
 * that widen what is admitted, and several tests change them before mapping. Links, over-long
 * names and refused memory are covered as well.
 */
#include "storage/save_path.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/state/loaded_game.h"
#include "storage/load_save.h"
#include "storage/sandbox_path.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

class SavePath : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        // The console is shared by the process, so its earlier state is kept here and put back in
        // TearDown.
        m_wasAvailable = DebugConsole().IsAvailable();
        DebugConsole().SetAvailable(true);
    }
    void TearDown() override {
        DebugConsole().SetAvailable(m_wasAvailable);
        SaveAreaWorld::TearDown();
    }

    // The save mapping of name, and what it printed on the debug console.
    static std::string Save(const std::string& name, std::string* printed = nullptr, size_t size = 2048) {
        // The filler keeps a buffer the mapping never touched from passing as an empty result.
        // size is also the capacity given to the mapping, which lets a test try an exact fit.
        std::string out(size, '\x7F');
        testing::internal::CaptureStdout();
        LoadSave_MakeSavePath(out.data(), size, name.c_str());
        const std::string console = testing::internal::GetCapturedStdout();
        if (printed != nullptr) *printed = console;
        // Going through c_str() ends the result at the terminator the mapping wrote; returning out
        // itself would include the filler up to size.
        return out.c_str();
    }
    static std::string Bundle(const std::string& name) {
        char out[2048];
        LoadSave_MakeBundlePath(out, sizeof out, name.c_str());
        return out;
    }
    // full is the resolved path, not the name as it was given: "../../x" is reported as the
    // absolute path it leads to.
    std::string Refusal(const std::string& full) const {
        return "Error! not allowing file operation with filename '" + full + "'.\n";
    }

  private:
    bool m_wasAvailable = false;
};

} // namespace

TEST_F(SavePath, RelativeNamesLandInTheSavePrefix) {
    EXPECT_EQ(Save("save.ini"), (Prefix() / "save.ini").string());
    EXPECT_EQ(Save("sub\\file.txt"), (Prefix() / "sub/file.txt").string());
    // The "./" drops out and "a/.." cancels, which leaves b.txt.
    EXPECT_EQ(Save("./a/../b.txt"), (Prefix() / "b.txt").string());
    ASSERT_TRUE(LoadSave_WriteSaveFile("sub\\file.txt", "x", 1));
    EXPECT_EQ(Read(Prefix() / "sub" / "file.txt"), "x") << "the folder is made on write";
    // Written with a backslash and looked up with a slash: both spellings have to reach the same
    // file.
    EXPECT_TRUE(LoadSave_SaveFileExists("sub/file.txt"));
}

TEST_F(SavePath, AbsolutePathsInTheSavePrefixStayAndInTheGameFolderAreRedirected) {
    const std::string inPrefix = (Prefix() / "deep" / "x.sav").string();
    EXPECT_EQ(Save(inPrefix), inPrefix);
    // The part below the game folder is kept, so level/x.sav there becomes level/x.sav under the
    // prefix.
    EXPECT_EQ(Save((Game() / "level" / "x.sav").string()), (Prefix() / "level" / "x.sav").string());
}

TEST_F(SavePath, NamesOutsideBothRootsAreRefusedUnlessTheSandboxIsOff) {
    std::string printed;
    // Relative names resolve from the game folder, so the two ".." steps climb out of Root() and
    // end beside it.
    const std::string outside = (Root().parent_path() / "x").string();
    EXPECT_EQ(Save("../../x", &printed), "");
    EXPECT_EQ(printed, Refusal(outside));
    // A sibling folder whose name merely begins with the game folder's is outside it.
    const std::string sibling = Root().string() + "/game2/x";
    EXPECT_EQ(Save(sibling, &printed), "");
    EXPECT_EQ(printed, Refusal(sibling));
    EXPECT_FALSE(LoadSave_WriteSaveFile("../../x", "x", 1));

    // With the flag set, the names refused above come back as their full paths, neither redirected
    // into the prefix nor reported.
    g_LoadedGame.fileSandboxOff = true;
    EXPECT_EQ(Save("../../x", &printed), outside);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Bundle(sibling), sibling);
}

TEST_F(SavePath, AllowEntriesExactInAnyCasePrefixesOnlyTheirFolder) {
    const std::string folder = Root().string() + "/Data";
    // The last argument picks the kind of entry: false admits this one path, true admits a folder
    // and what lies below it.
    SandboxPath_AddEntry(&g_SandboxWriteList, (folder + "/Pick.TXT").c_str(), false);
    SandboxPath_AddEntry(&g_SandboxReadList, folder.c_str(), true);
    EXPECT_EQ(Save(folder + "/pick.txt"), folder + "/pick.txt") << "an exact entry ignores case";
    // An exact entry says nothing about its neighbours in the same folder.
    EXPECT_EQ(Save(folder + "/other.txt"), "");
    EXPECT_EQ(Bundle(folder + "/any.txt"), folder + "/any.txt");
    EXPECT_EQ(Bundle(folder), folder);
    // After the entry's text the path must end or go on with a separator; in "/Database/x" the
    // next character is 'b', so it does not match "/Data".
    EXPECT_EQ(Bundle(Root().string() + "/Database/x"), "") << "a prefix entry admits only its folder";
    EXPECT_EQ(Bundle(Root().string() + "/data/x"), "") << "a prefix entry is case-sensitive";
    EXPECT_TRUE(SandboxPath_MatchPrefix(&g_SandboxReadList, (folder + "/x").c_str()));
    // The entry spells this very path but was added as an exact one, and MatchPrefix considers
    // prefix entries only.
    EXPECT_FALSE(SandboxPath_MatchPrefix(&g_SandboxWriteList, (folder + "/Pick.TXT").c_str()));

    // A path redirected into the save area that the write list also admits is reported.
    SandboxPath_AddEntry(&g_SandboxWriteList, Game().c_str(), true);
    std::string printed;
    // The redirect still applies although the write list admits the game folder: the file goes to
    // the prefix, and the warning names where it went.
    EXPECT_EQ(Save("a.txt", &printed), (Prefix() / "a.txt").string());
    EXPECT_EQ(printed, "Warning! Save location - redirected to: '" + (Prefix() / "a.txt").string() + "'\n");
}

// Prefix entries compare bytes: a path that spells an entry's characters in other byte forms (here an
// overlong two-byte 'a') names another folder and is not admitted, either way round; no comparison
// reads past the path's terminator.
TEST_F(SavePath, PrefixEntriesAdmitOnlyTheirOwnBytes) {
    // A lenient UTF-8 decoder would turn 0xC1 0xA1 into (0x01 << 6) | 0x21 = 0x61, which is 'a'.
    // Comparing decoded characters would therefore make /e/a match this entry, and the overlong
    // form match /f/a below.
    SandboxPath_AddEntry(&g_SandboxReadList, "/e/\xC1\xA1", true);
    SandboxPath_AddEntry(&g_SandboxReadList, "/f/a", true);
    // "/e/\xC1" stops halfway through the entry's last two bytes and "/e/" just before them, so
    // the comparison has to end at the path's terminator, before the entry is used up.
    const struct {
        const char* path;
        bool admitted;
    } cases[] = {{"/e/\xC1\xA1", true}, {"/e/\xC1\xA1/x", true}, {"/e/a", false},          {"/e/a/x", false},
                 {"/e/\xC1", false},    {"/e/", false},          {"/f/\xC1\xA1/x", false}, {"/f/a/x", true}};
    for (const auto& c : cases) {
        // A block of exactly the path's size, so that a read past its terminator shows.
        const size_t size = std::strlen(c.path) + 1;
        std::unique_ptr<char[]> path(new char[size]);
        std::memcpy(path.get(), c.path, size);
        EXPECT_EQ(SandboxPath_MatchPrefix(&g_SandboxReadList, path.get()), c.admitted) << c.path;
    }
}

// An entry added while memory is refused at each request, muted or raised: it is in the list with its
// copy, or neither is kept.
TEST_F(SavePath, AnEntryRefusedMemoryKeepsNothing) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal(
            [] { SandboxPath_AddEntry(&g_SandboxWriteList, "/picked/file.txt", false); },
            [](const heapcountdown::Run& run) {
                if (g_SandboxWriteList.head != nullptr) {
                    EXPECT_STREQ(g_SandboxWriteList.head->path, "/picked/file.txt");
                    // Emptied so that in the next run head tells only whether that run's entry was
                    // kept.
                    SandboxPath_Clear(&g_SandboxWriteList);
                } else {
                    // An empty list is accepted only if a request really was refused; otherwise
                    // the entry has to be there.
                    EXPECT_TRUE(run.refused);
                }
            },
            answer);
}

TEST_F(SavePath, BundleNamesLandInTheGameFolder) {
    EXPECT_EQ(Bundle("save.ini"), (Game() / "save.ini").string());
    // An absolute path already in the game folder comes back unchanged, where the save mapping
    // would redirect it.
    EXPECT_EQ(Bundle((Game() / "x" / "y").string()), (Game() / "x" / "y").string());
    EXPECT_EQ(Bundle("../../x"), "");
    Write(Game() / "shipped.txt", "data");
    EXPECT_TRUE(LoadSave_BundleFileExists("shipped.txt"));
    // The save look-up does not fall back to the game folder, so a shipped file is no save file.
    EXPECT_FALSE(LoadSave_SaveFileExists("shipped.txt"));
    uint32_t size = 0;
    uint8_t* block = LoadSave_ReadBundleFile("shipped.txt", &size);
    ASSERT_NE(block, nullptr);
    // The length comes from size, so the check needs no terminator in the block.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), "data");
    MemoryManager_Free(block);
}

TEST_F(SavePath, LinksOutOfTheSaveAreaAreNeverFollowed) {
    const std::filesystem::path outside = Root() / "outside";
    Write(outside / "secret.txt", "secret");
    std::filesystem::create_directories(Prefix());
    // A folder link planted inside the save area: the mapped text alone would look like a path
    // under the prefix, so the refusal has to come from where the link leads.
    std::filesystem::create_directory_symlink(outside, Prefix() / "escape");
    std::string printed;
    EXPECT_EQ(Save("escape/secret.txt", &printed), "");
    // The message names the path under the game folder, as it was before any redirect to the
    // prefix.
    EXPECT_EQ(printed, Refusal((Game() / "escape" / "secret.txt").string()));
    EXPECT_FALSE(LoadSave_WriteSaveFile("escape/new.txt", "x", 1));
    // The false answer alone would not show that nothing was created through the link, so the
    // target folder is checked as well.
    EXPECT_FALSE(std::filesystem::exists(outside / "new.txt"));

    // A final name linking out: a write replaces the link, a read is refused.
    std::filesystem::create_symlink(outside / "secret.txt", Prefix() / "save.ini");
    EXPECT_FALSE(LoadSave_SaveFileExists("save.ini"));
    EXPECT_EQ(LoadSave_ReadSaveFile("save.ini", nullptr), nullptr);
    ASSERT_TRUE(LoadSave_WriteSaveFile("save.ini", "mine", 4));
    // Writing through the link would have changed this file; replacing the link leaves its old
    // target as it was.
    EXPECT_EQ(Read(outside / "secret.txt"), "secret");
    EXPECT_FALSE(std::filesystem::is_symlink(Prefix() / "save.ini"));
    EXPECT_EQ(Read(Prefix() / "save.ini"), "mine");
    // A link that stays inside is followed.
    std::filesystem::create_symlink(Prefix() / "save.ini", Prefix() / "alias.ini");
    EXPECT_TRUE(LoadSave_SaveFileExists("alias.ini"));
}

TEST_F(SavePath, EmptyNamesAndOverLongResultsGiveNothing) {
    // Starts out non-empty so that the check below shows the failed mapping cleared it.
    char out[16] = "junk";
    EXPECT_EQ(LoadSave_MakeSavePath(out, sizeof out, ""), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(LoadSave_MakeSavePath(out, sizeof out, nullptr), -1);
    EXPECT_EQ(LoadSave_MakeBundlePath(out, sizeof out, nullptr), -1);
    EXPECT_FALSE(LoadSave_SaveFileExists(""));
    EXPECT_FALSE(LoadSave_WriteSaveFile("", "x", 1));
    EXPECT_FALSE(LoadSave_DeleteSaveFile(""));

    std::string printed;
    const std::string name = "n.txt";
    // The extra one is for the terminator. With exactly this capacity the path fits; with one byte
    // less the result is empty, not a shortened path that would name another file.
    const size_t exact = (Prefix() / name).string().size() + 1;
    EXPECT_EQ(Save(name, &printed, exact), (Prefix() / name).string());
    EXPECT_EQ(Save(name, &printed, exact - 1), "");
    EXPECT_NE(printed, "");
    // One name part of 3000 characters is far over the 255 bytes that common file systems allow,
    // so no such file can be made.
    EXPECT_FALSE(LoadSave_WriteSaveFile(std::string(3000, 'a').c_str(), "x", 1));
}

TEST_F(SavePath, NamesOfThePathLimitOrLongerNameNoFile) {
    // The limit is on the name as given: "./" steps that fold away still count.
    std::string under;
    // The 1 leaves room for the terminator that PATH_MAX counts, and the 5 for "x.txt". With
    // Linux's 4096 the loop stops at 4090 bytes, and the finished name has 4095, the longest
    // accepted.
    while (under.size() < PATH_MAX - 1 - 5)
        under += "./";
    under += "x.txt";
    ASSERT_EQ(under.size(), static_cast<size_t>(PATH_MAX - 1));
    EXPECT_EQ(Save(under), (Prefix() / "x.txt").string());
    EXPECT_EQ(LoadSave_MapSaveForReading(under.c_str()), (Prefix() / "x.txt").string());

    // The first length is one past the longest accepted name, the second a full mebibyte. The
    // relative name has exactly that length with its "./", while the absolute one is longer still
    // by the prefix.
    for (const size_t length : {static_cast<size_t>(PATH_MAX), size_t{1} << 20}) {
        const std::string name = "./" + std::string(length - 2, 'a');
        const std::string absolute = Prefix().string() + "/" + std::string(length, 'a');
        EXPECT_EQ(Save(name), "") << length;
        EXPECT_EQ(LoadSave_MapSaveForReading(name.c_str()), "") << length;
        EXPECT_EQ(Bundle(name), "") << length;
        // An empty root is the answer for a path that has no place in the save area.
        EXPECT_TRUE(LoadSave_SaveAreaPathOf(absolute.c_str()).root.empty()) << length;
        EXPECT_FALSE(LoadSave_InsideSaveArea(absolute.c_str())) << length;
        EXPECT_EQ(LoadSave_ReadSaveFile(name.c_str(), nullptr), nullptr) << length;
    }
}

TEST_F(SavePath, DeleteRemovesTheSaveFile) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("gone.txt", "x", 1));
    EXPECT_TRUE(LoadSave_DeleteSaveFile("gone.txt"));
    // The second deletion finds no file left and answers false, so the result tells whether
    // something was removed.
    EXPECT_FALSE(LoadSave_DeleteSaveFile("gone.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("gone.txt"));
}
