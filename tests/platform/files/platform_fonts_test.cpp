/*
 * Checks font lookup by file name against a small folder tree made afresh for each test. The
 * fixture builds the tree under a temporary folder and then points XDG_DATA_HOME at it, so a
 * search must come after SetUp. Both tests look for a font two folders down, the second while
 * memory is being refused.
 */
#include "platform/files/platform_fonts.h"

#include "support/heap_countdown.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

// A fonts folder of its own as the first one searched: $XDG_DATA_HOME/fonts.
class PlatformFontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() / ("hc_fonts_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(Fonts() / "a" / "b");
        std::filesystem::create_directories(Fonts() / "SweepFolder.ttf");
        std::ofstream(Fonts() / "a" / "b" / "SweepFont.ttf") << "font";
        // The link offers a second route to the same font, link/b/SweepFont.ttf, which the tests'
        // exact path comparison would reject.
        std::filesystem::create_directory_symlink(Fonts() / "a", Fonts() / "link");
        m_dataHome = std::make_unique<ScopedVariable>("XDG_DATA_HOME", m_root.c_str());
    }
    void TearDown() override {
        // The variable's object goes first, so it no longer names the tree when that is deleted.
        m_dataHome.reset();
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path Fonts() const { return m_root / "fonts"; }

  private:
    std::filesystem::path m_root;
    std::unique_ptr<ScopedVariable> m_dataHome;
};

// Sub-folders are searched; a folder of the name is no font; a linked folder is not followed.
TEST_F(PlatformFontsTest, AFileInASubFolderIsFoundByItsNameOrWithoutItsEnding) {
    const std::string expected = (Fonts() / "a" / "b" / "SweepFont.ttf").string();
    for (const char* name : {"SweepFont.ttf", "SweepFont"}) {
        std::string path;
        EXPECT_TRUE(PlatformFonts_Find(name, &path)) << name;
        EXPECT_EQ(path, expected) << name;
    }
    std::string path;
    EXPECT_FALSE(PlatformFonts_Find("SweepFolder", &path));
}

// The heap refusing any step of the walk is answered with std::bad_alloc, nothing kept.
TEST_F(PlatformFontsTest, TheSearchAnswersRefusedMemoryAtEveryRequest) {
    const std::string expected = (Fonts() / "a" / "b" / "SweepFont.ttf").string();
    std::string path;
    heapcountdown::EachRefusal(
        [&] {
            // Clearing alone may keep the capacity; giving that back too makes each run request
            // the path's storage anew.
            path.clear();
            path.shrink_to_fit();
            EXPECT_TRUE(PlatformFonts_Find("SweepFont", &path));
        },
        [&](const heapcountdown::Run& run) {
            // A refused run promises no particular path, so only a completed one is compared.
            if (run.ending == heapcountdown::Ending::Completed) {
                EXPECT_EQ(path, expected);
            }
            EXPECT_NE(run.ending, heapcountdown::Ending::ScriptError);
            path.clear();
            path.shrink_to_fit();
        });
}
