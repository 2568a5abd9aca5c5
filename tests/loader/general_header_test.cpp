/*
 * Writes general headers with the data file writer, loads them and checks what reaches
 * g_GeneralHeader, g_LoadedGame and g_RunnerSettings. FullHeader supplies a filled-in header,
 * tests alter the fields their case is about, and FileWith turns the result into file bytes.
 * LoadBoth runs the header pass and then the main walk, while the tests of older tags and of
 * repeated headers run the header pass alone.
 */
#include "support/game_data_fixture.h"

#include "datawin/header_chunks.h"
#include "datawin/writer.h"
#include "runtime/state/loaded_game.h"

namespace {

GeneralHeaderInfo FullHeader() {
    GeneralHeaderInfo info;
    info.debuggerOff = 0;
    info.bytecodeVersion = 17;
    info.configName = "Release";
    info.lastInstanceId = 100123;
    info.lastTileId = 10000456;
    info.gameId = 777;
    info.stored[0] = 1;
    info.stored[3] = 4;
    info.gameName = "Hornclash";
    info.majorVersion = 2;
    info.width = 1280;
    info.height = 720;
    info.windowFlags = WINDOW_FLAG_FULLSCREEN | WINDOW_FLAG_SHOW_CURSOR;
    info.gameSpeed = 30;
    info.displayName = "Hornclash!";
    // Eight different bytes, so swapped halves or a wrong byte order would change the value.
    info.stored104 = 0x1122334455667788ull;
    info.usageBits = 4;
    info.stored120 = 120;
    info.stored124 = 124;
    return info;
}

std::vector<uint8_t> FileWith(const GeneralHeaderInfo& info, const char* tag = "GEN8") {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, info, tag);
    return w.Finish();
}

} // namespace

using GeneralHeaderTest = GameDataTest;

TEST_F(GeneralHeaderTest, BothPassesReadEveryField) {
    ASSERT_TRUE(LoadBoth(FileWith(FullHeader())));
    const GeneralHeader& h = g_GeneralHeader;
    const LoadedGame& game = g_LoadedGame;
    EXPECT_FALSE(game.debuggerOff);
    EXPECT_EQ(game.bytecodeVersion, 17);
    EXPECT_STREQ(h.configName, "Release");
    EXPECT_EQ(h.lastInstanceId, 100123u);
    EXPECT_EQ(h.lastTileId, 10000456u);
    EXPECT_EQ(h.GameId(), 777u);
    // stored[i] arrives in words20[i + 1]: stored[0] = 1 is read at index 1 and stored[3] = 4 at
    // index 4.
    EXPECT_EQ(h.words20[1], 1u);
    EXPECT_EQ(h.words20[4], 4u);
    EXPECT_STREQ(game.gameName, "Hornclash");
    EXPECT_EQ(game.majorVersion, 2u);
    EXPECT_TRUE(game.newerLayout);
    EXPECT_TRUE(h.newerFormat);
    EXPECT_EQ(h.width, 1280u);
    EXPECT_EQ(h.height, 720u);
    EXPECT_EQ(h.windowFlags, WINDOW_FLAG_FULLSCREEN | WINDOW_FLAG_SHOW_CURSOR);
    EXPECT_FALSE(game.roamingSave);
    EXPECT_EQ(game.gameSpeed, 30u);
    EXPECT_STREQ(game.displayName, "Hornclash!");
    EXPECT_EQ(h.stored104, 0x1122334455667788ull);
    EXPECT_EQ(game.usageBits, 4u);
    EXPECT_EQ(h.stored120, 120u);
    EXPECT_EQ(h.stored124, 124u);
    EXPECT_EQ(h.size, 132u); // the 128 bytes of fields and the empty room order
    EXPECT_FALSE(g_RunnerSettings.storePlatform);
}

TEST_F(GeneralHeaderTest, OlderVersionsLeaveLaterFieldsAlone) {
    GeneralHeaderInfo info = FullHeader();
    info.bytecodeVersion = 7;
    info.majorVersion = 1;
    // The file still says 1280 by 720. These marks tell a field that was left alone from one that
    // was read or zeroed.
    g_GeneralHeader.width = 11;
    g_GeneralHeader.height = 22;
    g_GeneralHeader.windowFlags = 33;
    ASSERT_TRUE(LoadBoth(FileWith(info)));
    EXPECT_EQ(g_GeneralHeader.width, 11u);
    EXPECT_EQ(g_GeneralHeader.height, 22u);
    EXPECT_EQ(g_GeneralHeader.windowFlags, 33u);
    EXPECT_EQ(g_LoadedGame.displayName, nullptr);
    // A header too old to carry usage bits counts as having all of them set, not none.
    EXPECT_EQ(g_LoadedGame.usageBits, ~uint64_t{0});
    EXPECT_FALSE(g_LoadedGame.newerLayout);
    EXPECT_FALSE(g_GeneralHeader.newerFormat);
}

TEST_F(GeneralHeaderTest, HeaderPassReadsTheOlderTagsToo) {
    for (const char* tag : {"GEN7", "GENL"}) {
        // Without this, the name read under the previous tag would satisfy the check.
        Reset();
        ASSERT_TRUE(Runner_ReadHeaderChunks(Hold(FileWith(FullHeader(), tag))));
        EXPECT_STREQ(g_LoadedGame.gameName, "Hornclash");
    }
}

TEST_F(GeneralHeaderTest, CommandLineAndFlagsShapeTheWindowSettings) {
    GeneralHeaderInfo info = FullHeader();
    info.configName.clear();
    info.windowFlags = WINDOW_FLAG_FULLSCREEN | WINDOW_FLAG_STORE_PLATFORM | WINDOW_FLAG_ROAMING_SAVE;
    // Has to be set before the load, because the full screen flag is dropped while the header is
    // read. The other two flags must come through untouched.
    g_RunnerSettings.inAWindow = true;
    ASSERT_TRUE(LoadBoth(FileWith(info)));
    EXPECT_STREQ(g_GeneralHeader.configName, "Default");
    EXPECT_EQ(g_GeneralHeader.windowFlags, WINDOW_FLAG_STORE_PLATFORM | WINDOW_FLAG_ROAMING_SAVE);
    EXPECT_TRUE(g_LoadedGame.roamingSave);
    EXPECT_TRUE(g_RunnerSettings.storePlatform);
}

TEST_F(GeneralHeaderTest, HeaderTooShortForItsVersionIsRefused) {
    CDataWinWriter w;
    w.BeginChunk("GEN8");
    // The body is 1 + 1 + 60 = 62 bytes. Its second byte announces version 17, whose fields take
    // 128 bytes, so the read must stop with a fault instead of running past the chunk.
    w.U8(0);
    w.U8(17);
    w.Zeros(60);
    w.EndChunk();
    EXPECT_FALSE(LoadBoth(w.Finish()));
    EXPECT_NE(LoadFault().find("Chunk GEN8"), std::string::npos);
}

// The three tags name the same header, so a GEN8 followed by a GEN7 or GENL is a repeat just as
// two GEN8 chunks are.
TEST_F(GeneralHeaderTest, SecondGeneralHeaderIsRefused) {
    for (const char* second : {"GEN8", "GEN7", "GENL"}) {
        Reset();
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, FullHeader(), "GEN8");
        DataWin_WriteGeneralHeader(w, FullHeader(), second);
        EXPECT_FALSE(Runner_ReadHeaderChunks(Hold(w.Finish()))) << second;
        EXPECT_NE(LoadFault().find("second general header"), std::string::npos) << LoadFault();
    }
}
