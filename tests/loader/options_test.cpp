/*
 * Checks the game's settings from their two sources, the OPTN chunk and the options ini text,
 * along with the command-line values that compete with them. FileWith builds a file in either
 * chunk layout, and ApplyIni feeds text to the ini reader. Results land in g_Options,
 * g_LoadedGame, g_RunnerSettings and g_SleepMargin, all of them global, so the order of steps
 * matters: defaults and command-line values come first, then the ini keys, then the chunk. Tests
 * that load several files call Reset between them.
 */
#include "loader/options_chunk.h"
#include "support/game_data_fixture.h"
#include "support/heap_countdown.h"

#include "base/data/data_chunks.h"
#include "datawin/header_chunks.h"
#include "datawin/writer.h"
#include "gfx/draw/draw_state.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"
#include "storage/ini_file.h"

#include <cstring>
#include <string>

namespace {

// Bits 4, 9, 10 to 14, 16 and 18, which together make 0x57E10.
constexpr uint32_t kDefaultBits = (1u << 4) | (1u << 9) | (0x1Fu << 10) | (1u << 16) | (1u << 18);

// The layout and the header's version are chosen separately, because the older layout itself reads
// differently from one version to the next.
std::vector<uint8_t> FileWith(const OptionsInfo& options, bool older = false, uint8_t version = 17) {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.bytecodeVersion = version;
    DataWin_WriteGeneralHeader(w, header);
    if (older)
        DataWin_WriteOptionsOlderLayout(w, options);
    else
        DataWin_WriteOptions(w, options);
    return w.Finish();
}

// Nothing is reset here, so successive calls build on each other's settings. The assertion leaves
// only this helper; the calling test goes on after a failure.
void ApplyIni(const char* text) {
    IniFile ini;
    ASSERT_TRUE(ini.SetText(text));
    RunnerLoadGame_ReadOptionsIni(ini);
}

} // namespace

using OptionsTest = GameDataTest;

TEST_F(OptionsTest, DefaultsHoldBeforeTheChunk) {
    Options_SetDefaults();
    EXPECT_EQ(g_Options.bits, kDefaultBits);
    EXPECT_EQ(g_Options.scale, 100);
    EXPECT_EQ(g_Options.windowColour, 0xFFFFFFu);
    EXPECT_EQ(g_Options.flag56, 255);
    EXPECT_EQ(g_Options.constantCount, 0u);
    EXPECT_EQ(g_Options.tableCount, 0u);
    EXPECT_EQ(g_Options.errorDialog, 1);
}

TEST_F(OptionsTest, NewerLayoutRoundTrips) {
    OptionsInfo options;
    options.bits = OPTION_AUDIO | OPTION_PAUSE_UNFOCUSED | OPTION_ARRAY_COPY_ON_WRITE;
    options.scale = -1;
    options.windowColour = 0x123456;
    options.stored36 = 36;
    options.stored40 = 40;
    options.stored52 = "text";
    options.flag56 = 7;
    // All four count as constants, but the one beginning with @@ is taken out as a setting. The
    // table keeps three, which moves Answer from index 2 in the file to index 1.
    options.constants = {
        {"VersionMajor", "3"}, {"@@SleepMargin", "4"}, {"Answer", "42"}, {"VersionMinor", "12"}};
    ASSERT_TRUE(LoadBoth(FileWith(options)));
    EXPECT_EQ(g_Options.bits, options.bits);
    EXPECT_EQ(g_Options.scale, -1);
    EXPECT_EQ(g_Options.windowColour, 0x123456u);
    EXPECT_EQ(g_Options.stored36, 36u);
    EXPECT_EQ(g_Options.stored40, 40u);
    EXPECT_STREQ(g_Options.stored52, "text");
    // Any value other than zero is stored as 1, so the 7 written above does not come back.
    EXPECT_EQ(g_Options.flag56, 1);
    EXPECT_EQ(g_Options.constantCount, 4u);
    ASSERT_EQ(g_Options.tableCount, 3u);
    EXPECT_STREQ(g_Options.table[1].name, "Answer");
    EXPECT_STREQ(g_Options.table[1].value, "42");
    EXPECT_EQ(g_Options.versionMajor, 3);
    EXPECT_EQ(g_Options.versionMinor, 12);
    EXPECT_EQ(g_SleepMargin, 4);
    EXPECT_TRUE(g_ArrayCopyOnWrite);
    EXPECT_TRUE(g_LoadedGame.audio);
    EXPECT_FALSE(g_LoadedGame.integerBounds);
    EXPECT_FALSE(g_LoadedGame.fileSandboxOff);

    Reset();
    // Swaps the flags of the first load, so the second must clear what was on as well as set what
    // was off.
    options.bits = OPTION_COLLISION_TEST_MODE | OPTION_FILE_SANDBOX_OFF;
    ASSERT_TRUE(LoadBoth(FileWith(options)));
    EXPECT_FALSE(g_ArrayCopyOnWrite);
    EXPECT_FALSE(g_LoadedGame.audio);
    EXPECT_TRUE(g_LoadedGame.integerBounds);
    EXPECT_TRUE(g_LoadedGame.fileSandboxOff);
    Options_SetDefaults();
    EXPECT_FALSE(g_LoadedGame.integerBounds) << "the defaults hold until the next chunk";
}

TEST_F(OptionsTest, NewerLayoutOfAnotherVersionKeepsTheDefaults) {
    OptionsInfo options;
    // The reader takes version 2 of this layout. For another version the whole body is passed
    // over, constants included, and the sleep margin stays at its default of 10.
    options.version = 3;
    options.bits = OPTION_AUDIO;
    options.constants = {{"@@SleepMargin", "1"}};
    ASSERT_TRUE(LoadBoth(FileWith(options)));
    EXPECT_EQ(g_Options.bits, kDefaultBits);
    EXPECT_EQ(g_SleepMargin, 10);
}

TEST_F(OptionsTest, OlderLayoutMapsOneWordPerSetting) {
    OptionsInfo options;
    // Every bit the layout holds.
    options.bits = 0x00FFFFFFu & ~(1u << 7) & ~(1u << 19);
    options.scale = 2;
    options.windowColour = 0xABCDEF;
    options.stored36 = 5;
    options.stored40 = 6;
    options.stored52 = "older";
    options.flag56 = 9;
    options.constants = {{"Name", "Value"}};
    ASSERT_TRUE(LoadBoth(FileWith(options, true, 5)));
    // Bits 27 to 29 are not in this layout and keep their defaults. The highest default is bit 18,
    // so this comes to 0 until a default is added up there.
    const uint32_t kept = kDefaultBits & (7u << 27);
    EXPECT_EQ(g_Options.bits, (0x00FFFFFFu & ~(1u << 7) & ~(1u << 19)) | kept);
    EXPECT_EQ(g_Options.scale, 2);
    EXPECT_EQ(g_Options.windowColour, 0xABCDEFu);
    EXPECT_EQ(g_Options.stored36, 5u);
    EXPECT_EQ(g_Options.stored40, 6u);
    EXPECT_STREQ(g_Options.stored52, "older");
    EXPECT_EQ(g_Options.flag56, 1);
    ASSERT_EQ(g_Options.tableCount, 1u);
    EXPECT_STREQ(g_Options.table[0].value, "Value");

    // Bit 23 is read only from format 5 on.
    Reset();
    // The file still carries the setting, since options is unchanged; only the version in the
    // header keeps it from being read.
    ASSERT_TRUE(LoadBoth(FileWith(options, true, 4)));
    EXPECT_EQ(g_Options.bits & (1u << 23), 0u);
}

TEST_F(OptionsTest, SpecialConstantsStayOutOfTheTable) {
    // The prefix picks the number base as in C: 0x10 is hexadecimal 16, 010 is octal 8 and plain
    // 10 is ten.
    const struct {
        const char* colour;
        uint32_t expected;
    } cases[] = {{"0x10", 16}, {"010", 8}, {"10", 10}, {"16777215", 0xFFFFFF}};
    for (const auto& c : cases) {
        Reset();
        OptionsInfo options;
        options.constants = {{"@@SleepMargin", "3"}, {"@@DrawColour", c.colour}};
        ASSERT_TRUE(LoadBoth(FileWith(options)));
        EXPECT_EQ(g_Options.tableCount, 0u);
        // The count is what the file holds, both special constants included, while the table
        // leaves them out.
        EXPECT_EQ(g_Options.constantCount, 2u);
        EXPECT_TRUE(g_LoadedGame.drawColourSet);
        EXPECT_EQ(g_LoadedGame.drawColour, c.expected) << c.colour;
        // The colour is also the one the game draws with from the start.
        EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFFu, c.expected) << c.colour;
        EXPECT_EQ(g_SleepMargin, 3);
    }
    // The drawing colour is global, so the last case's white is taken back before other tests run.
    GR_Draw_SetColour(0);
}

TEST_F(OptionsTest, InAWindowClearsTheFullScreenSetting) {
    OptionsInfo options;
    options.bits = OPTION_FULLSCREEN | OPTION_AUDIO;
    g_RunnerSettings.inAWindow = true;
    ASSERT_TRUE(LoadBoth(FileWith(options)));
    // An exact match, because only the full screen bit may go; the audio bit has to stay.
    EXPECT_EQ(g_Options.bits, static_cast<uint32_t>(OPTION_AUDIO));
}

TEST_F(OptionsTest, ConstantCountPastTheChunkIsRefused) {
    CDataWinWriter w;
    w.BeginChunk("OPTN");
    // The leading -1 marks the newer layout and the 2 is its version. The 52 zero bytes fill the
    // settings up to the constant count, after which the chunk ends.
    w.I32(-1);
    w.U32(2);
    w.Zeros(52);
    w.U32(0x10000000); // constants that are not there
    w.EndChunk();
    EXPECT_FALSE(LoadBoth(w.Finish()));
    EXPECT_NE(LoadFault().find("Chunk OPTN"), std::string::npos);
}

// A margin from the command line wins over the ini key, and the chunk's constant wins over both.
// The key counts only in the Windows section, and a negative value becomes 0.
TEST_F(OptionsTest, SleepMarginPrecedence) {
    const struct {
        const char* name;
        bool fromCommandLine;
        int32_t commandLineMargin;
        const char* ini;
        int32_t expected;
    } cases[] = {
        {"command line beats the key", true, 5, "[Windows]\nSleepMargin=20\n", 5},
        {"key without command line", false, 10, "[Windows]\nSleepMargin=20\n", 20},
        {"negative key gives 0", false, 10, "[Windows]\nSleepMargin=-3\n", 0},
        {"key in another section", false, 10, "[DEFAULT]\nSleepMargin=20\n", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This one variable holds the command line's margin or, without one, the default of 10, so
        // the flag beside it has to tell the ini reader which it is.
        g_SleepMargin = c.commandLineMargin;
        g_RunnerSettings.sleepMarginFromCommandLine = c.fromCommandLine;
        ApplyIni(c.ini);
        EXPECT_EQ(g_SleepMargin, c.expected);
    }
    // The chunk's constant, read later with the game data, overrides both.
    g_RunnerSettings.sleepMarginFromCommandLine = true;
    g_SleepMargin = 5;
    OptionsInfo options;
    options.constants = {{"@@SleepMargin", "7"}};
    ASSERT_TRUE(LoadBoth(FileWith(options)));
    EXPECT_EQ(g_SleepMargin, 7);
}

TEST_F(OptionsTest, OrientationKeysTakeTrueFalseOrANumber) {
    // Only True and False with a capital are words here. Other text is read as a number and any
    // nonzero number gives 1, so 2 is on while yes and true come out as 0.
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"True", 1}, {"False", 0}, {"yes", 0}, {"2", 1}, {"true", 0}};
    for (const auto& c : cases) {
        // Neither outcome is -1, so a key that was not read would be noticed.
        g_OptionsIniOrientation.landscape = -1;
        ApplyIni(("[DEFAULT]\nOrientLandscape=" + std::string(c.text) + "\n").c_str());
        EXPECT_EQ(g_OptionsIniOrientation.landscape, c.expected) << c.text;
    }
    ApplyIni("[DEFAULT]\nOrientPortraitFlipped=1\n");
    EXPECT_EQ(g_OptionsIniOrientation.portraitFlipped, 1);
}

TEST_F(OptionsTest, IniKeysYieldToTheCommandLine) {
    ApplyIni("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\n[DEFAULT]\nDebug=1\nTrace=1\n");
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, 2);
    EXPECT_TRUE(g_RunnerSettings.manualVsync);
    EXPECT_TRUE(g_RunnerSettings.debugMark);
    EXPECT_EQ(g_DebugOverlayFlags, static_cast<uint32_t>(DEBUG_OVERLAY_ON));
    EXPECT_TRUE(g_RunnerSettings.trace);

    // 3 is not an accepted method. The value from the call before stays; it is not clamped or put
    // back to a default.
    ApplyIni("[Windows]\nVertexBufferMethod=3\n");
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, 2);

    // The ini text below asks for the opposite of each value, so a key that got past its
    // command-line flag would show.
    g_RunnerSettings.vertexBufferMethod = 1;
    g_RunnerSettings.vertexBufferMethodFromCommandLine = true;
    g_RunnerSettings.manualVsync = false;
    g_RunnerSettings.manualVsyncFromCommandLine = true;
    ApplyIni("[Windows]\nVertexBufferMethod=0\nAlternateSyncMethod=1\n");
    EXPECT_EQ(g_RunnerSettings.vertexBufferMethod, 1);
    EXPECT_FALSE(g_RunnerSettings.manualVsync);
}

// Each request of the chunk's read refused alone, answered with null: the load fails with its fault, or
// the table holds every constant with its value.
TEST_F(OptionsTest, ConstantsRefusedMemoryFailTheLoadOrAreAllKept) {
    OptionsInfo options;
    options.constants = {{"Answer", "42"}, {"@@SleepMargin", "4"}, {"Question", "unknown"}};
    const std::vector<uint8_t> bytes = FileWith(options);
    Hold(bytes);
    // Only the options chunk is read in each run, so every refused request belongs to it and not
    // to the rest of a load.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [] {
            Chunk_Walk(*g_GameData.image, [](uint32_t tag, uint32_t, CDataReader& body) {
                if (tag == ChunkTag("OPTN")) Options_LoadChunk(body, 17);
            });
        },
        [&](bool threw) {
            if (!threw && g_GameData.image->Failed()) {
                // The fault must name the lack of memory, so that a refusal is not reported as a
                // malformed chunk.
                EXPECT_NE(LoadFault().find("no memory"), std::string::npos) << LoadFault();
            } else if (!threw) {
                // Three constants are in the file, and the sleep margin is kept out of the table.
                ASSERT_EQ(g_Options.tableCount, 2u);
                EXPECT_STREQ(g_Options.table[0].name, "Answer");
                EXPECT_STREQ(g_Options.table[0].value, "42");
                EXPECT_STREQ(g_Options.table[1].name, "Question");
                EXPECT_STREQ(g_Options.table[1].value, "unknown");
            }
            // Clears the table and takes a new image, so a later run cannot pass on what an
            // earlier one built or fail on its fault.
            Options_SetDefaults();
            Hold(bytes);
        }));
}
