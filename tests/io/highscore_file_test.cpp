// The high-score file in the save area: written at the end only after a change, read back at start.
#include "io/highscore_file.h"

#include "builtins/highscore/highscore.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

namespace {

class HighScoreFileTest : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        Fresh();
    }
    void TearDown() override {
        Fresh();
        SaveAreaWorld::TearDown();
    }
    static void Fresh() {
        HighScore_Clear();
        HighScore_Decode(nullptr, 0);
    }
    std::filesystem::path File() const { return Prefix() / "hiscore.dat"; }
};

TEST_F(HighScoreFileTest, ChangesAreSavedAndLoadedBackButAClearAloneSavesNothing) {
    HighScore_Load(); // no file: the defaults stay
    EXPECT_EQ(HighScore_GetName(1), "<nobody>");
    EXPECT_TRUE(HighScore_Save());
    EXPECT_FALSE(std::filesystem::exists(File()));

    HighScore_Add("Bob", 100);
    EXPECT_TRUE(HighScore_Save());
    ASSERT_EQ(std::filesystem::file_size(File()), 164u);
    const std::string saved = Read(File());

    HighScore_Clear();
    EXPECT_TRUE(HighScore_Save());
    EXPECT_EQ(Read(File()), saved);
    EXPECT_EQ(HighScore_GetName(1), "<nobody>");
    HighScore_Load();
    EXPECT_EQ(HighScore_GetName(1), "Bob");
    EXPECT_EQ(HighScore_GetValue(1), 100);
}

TEST_F(HighScoreFileTest, AFailedWriteDropsTheChangeSilently) {
    std::filesystem::create_directories(File() / "inside"); // the name is taken by a folder
    HighScore_Add("Bob", 100);
    EXPECT_FALSE(HighScore_Save());
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_TRUE(std::filesystem::is_directory(File() / "inside"));
}

} // namespace
