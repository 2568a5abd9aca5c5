/*
 * Checks the language table built from the LANG chunk: a list of entry names and, for each
 * language, its name, region and one text per entry. The tests write the chunk through the writer,
 * or word by word where the counts must be odd, then load it and read g_Languages. The table is
 * either complete or empty, with current at -1 when there is nothing to select.
 */
#include "support/game_data_fixture.h"

#include "datawin/asset_chunks.h"
#include "datawin/writer.h"
#include "support/heap_countdown.h"

using LanguageTest = GameDataTest;

TEST_F(LanguageTest, TwoLanguagesOfThreeEntriesRoundTrip) {
    CDataWinWriter w;
    DataWin_WriteLanguages(
        w, {"hello", "bye", "empty"},
        {{"English", "GB", {"Hello", "Bye", ""}}, {"Deutsch", "DE", {"Hallo", "Tschuess", "x"}}});
    ASSERT_TRUE(LoadBoth(w.Finish()));
    ASSERT_EQ(g_Languages.languageCount, 2);
    ASSERT_EQ(g_Languages.entryCount, 3);
    EXPECT_EQ(g_Languages.current, 0);
    EXPECT_STREQ(g_Languages.entryNames[1], "bye");
    EXPECT_STREQ(g_Languages.languages[0].name, "English");
    EXPECT_STREQ(g_Languages.languages[0].texts[2], "");
    // The second record starts 12 + 4 * 3 + (3 + 2) * 4 = 44 bytes into the chunk.
    EXPECT_STREQ(g_Languages.languages[1].name, "Deutsch");
    EXPECT_STREQ(g_Languages.languages[1].region, "DE");
    EXPECT_STREQ(g_Languages.languages[1].texts[1], "Tschuess");
}

// One zero count is enough to empty the table: the first round has 0 languages and 1 entry, the
// second 2 languages and 0 entries. Both counts then read 0, whatever the file said.
TEST_F(LanguageTest, NoEntriesOrNoLanguagesLeaveTheTableEmpty) {
    for (uint32_t languages : {0u, 2u}) {
        CDataWinWriter w;
        w.BeginChunk("LANG");
        w.U32(1);
        w.U32(languages);
        w.U32(languages == 0 ? 1 : 0);
        w.U32(0);
        w.EndChunk();
        ASSERT_TRUE(LoadBoth(w.Finish()));
        EXPECT_EQ(g_Languages.languageCount, 0);
        EXPECT_EQ(g_Languages.entryCount, 0);
        EXPECT_EQ(g_Languages.current, -1);
    }
}

TEST_F(LanguageTest, CountsBeyondTheChunkAreRefused) {
    CDataWinWriter w;
    w.BeginChunk("LANG");
    w.U32(1);
    // 0x40000000 words of 4 bytes make 2^32, which wraps to 0 in 32 bits, so a size check in that
    // width would let these counts pass.
    w.U32(0x40000000);
    w.U32(0x40000000);
    w.EndChunk();
    EXPECT_FALSE(LoadBoth(w.Finish()));
    EXPECT_NE(LoadFault().find("Chunk LANG"), std::string::npos);
    EXPECT_EQ(g_Languages.languageCount, 0);
}

// Each request of the walk refused alone, answered with null: the load fails with its fault, or the
// whole table is built; never a load that succeeds with the table empty or cut short.
TEST_F(LanguageTest, RefusedMemoryFailsTheLoadOrBuildsTheWholeTable) {
    CDataWinWriter w;
    DataWin_WriteLanguages(w, {"hello", "bye"},
                           {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", "Tschuess"}}});
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(LoadBoth(bytes)) << LoadFault(); // the global object, which the first load makes
    bool loaded = false;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] { loaded = LoadGameData_ProcessChunks(*g_GameData.image); },
        [&](bool threw) {
            // A refusal that ends in an exception is accepted as well, and neither branch looks at
            // the table then.
            if (!threw && !loaded) {
                EXPECT_TRUE(g_GameData.image->Failed());
            } else if (!threw) {
                ASSERT_EQ(g_Languages.languageCount, 2);
                ASSERT_EQ(g_Languages.entryCount, 2);
                EXPECT_STREQ(g_Languages.languages[1].texts[1], "Tschuess");
            }
            loaded = false;
            // A fault stays with its image, so the next run gets a new one made from the same
            // bytes.
            Hold(bytes);
        }));
}

