// Fonts read from writer-made FONT chunks in both entry layouts, the glyph lookup and measures, and entries
// that reach outside the chunk refused.
#include "support/game_data_fixture.h"
#include "support/heap_countdown.h"

#include "base/data/data_chunks.h"
#include "datawin/font_chunk.h"
#include "datawin/header_chunks.h"
#include "runner/run/runner_chunks.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"

#include <cmath>
#include <string>

namespace {

// Builds small game files in memory, loads them, and checks the font table that results. Each test
// describes fonts as records, File turns them into bytes with a general header ahead of the fonts,
// and LoadBoth reads those bytes before the table is queried by index or name. Chunk readers must
// be registered before a load, so a test that calls Reset partway registers them again. The last
// test walks the held image itself and hands only the font chunk to the loader, relying on a full
// load done first.
class FontLoadTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Runner_RegisterChunkReaders();
    }
    void TearDown() override {
        // Empties the font table before the base fixture is torn down, the reverse of the set-up
        // order.
        Font_Free();
        GameDataTest::TearDown();
    }

    static std::vector<uint8_t> File(const std::vector<FontRecordInfo>& fonts, uint8_t bytecodeVersion = 17) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.bytecodeVersion = bytecodeVersion;
        DataWin_WriteGeneralHeader(w, header);
        // The entry layout follows the same version number the header carries, so the two agree:
        // 17 writes the newer layout, 16 the older.
        DataWin_WriteFonts(w, fonts, bytecodeVersion >= 17);
        return w.Finish();
    }

    // Glyphs A, V and U+25AF advancing 10, V kerned by -3 after A.
    static FontRecordInfo Font(const char* name) {
        FontRecordInfo font;
        font.name = name;
        // The heights are 12, 15 and 10, so the line height expected after loading is the 15 of V.
        font.glyphs = {{'A', 0, 0, 8, 12, 10, 1, {}},
                       {'V', 10, 0, 8, 15, 10, 0, {{'A', -3}}},
                       {0x25AF, 20, 0, 6, 10, 10, 0, {}}};
        return font;
    }
};

TEST_F(FontLoadTest, BothEntryLayoutsFillTheRecord) {
    FontRecordInfo newer = Font("fnt_newer");
    // The newer layout drops the sign, so -12.5 reads back as 12.5; the older layout below keeps
    // its -9.
    newer.size = -12.5f;
    newer.bold = 1;
    // Packs to 0x03010020: first character 32 in the low bits, charset 1 in bits 16 to 23 and 3 in
    // the top byte. The top byte reads back as antialias 2, one less than stored, while the 0 of
    // the plain font stays 0.
    newer.range = 32u | 0u << 8 | 1u << 16 | 3u << 24;
    newer.yScale = 1.5f;
    newer.ascenderOffset = 4, newer.ascender = 11, newer.spread = 6;
    FontRecordInfo noSdf = Font("fnt_plain");
    noSdf.range = 65;
    FontRecordInfo absent;
    // An absent entry still takes its index, so the count is 3 and the plain font is found at 2,
    // not 1.
    absent.absent = true;
    ASSERT_TRUE(LoadBoth(File({newer, absent, noSdf}))) << LoadFault();

    ASSERT_EQ(Font_Count(), 3);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_FindByName("fnt_plain"), 2);
    const CFontKV* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(Font_GetName(0), "fnt_newer");
    EXPECT_STREQ(font->name, "Test Sans");
    EXPECT_FLOAT_EQ(font->GetSize(), 12.5f);
    EXPECT_TRUE(font->IsBold());
    EXPECT_EQ(font->first, 32);
    EXPECT_EQ(font->charset, 1);
    EXPECT_EQ(font->antialias, 2);
    EXPECT_EQ(font->ascenderOffset, 4);
    EXPECT_EQ(font->ascender, 11);
    EXPECT_TRUE(font->IsSDF());
    EXPECT_EQ(font->spread, 6);
    EXPECT_EQ(font->lineHeight, 15);
    EXPECT_EQ(font->GetHeight(), 22) << "15 x 1.5 truncated";
    const CFontKV* plain = Font_Get(2);
    EXPECT_EQ(plain->first, 65);
    EXPECT_EQ(plain->charset, 0);
    EXPECT_EQ(plain->antialias, 0);
    EXPECT_FALSE(plain->IsSDF());

    // The older layout: a whole-number size, no ascender or spread, the glyphs at 44.
    Reset();
    Runner_RegisterChunkReaders();
    FontRecordInfo older = Font("fnt_old");
    older.size = -9;
    ASSERT_TRUE(LoadBoth(File({older}, 16))) << LoadFault();
    const CFontKV* old = Font_Get(0);
    EXPECT_FLOAT_EQ(old->GetSize(), -9.0f);
    EXPECT_EQ(old->glyphCount, 3);
    EXPECT_EQ(old->ascenderOffset, 0);
    EXPECT_FALSE(old->IsSDF());
}

TEST_F(FontLoadTest, LookupFallsBackToTheMissingGlyphAndMeasuresWithoutKerning) {
    FontRecordInfo info = Font("fnt");
    info.glyphs = {info.glyphs[1], info.glyphs[2], info.glyphs[0]}; // out of code order: sorted at load
    FontRecordInfo without = Font("fnt_without");
    // Drops U+25AF, so an unknown code in this font has no fallback and finds null.
    without.glyphs.pop_back();
    ASSERT_TRUE(LoadBoth(File({info, without}))) << LoadFault();
    CFontKV* font = Font_Get(0);
    ASSERT_EQ(font->FindGlyph('A')->code, 'A');
    EXPECT_EQ(font->FindGlyph('V')->code, 'V');
    EXPECT_EQ(font->FindGlyph('Q')->code, 0x25AF);
    EXPECT_EQ(Font_Get(1)->FindGlyph('Q'), nullptr);
    // A pair is kept by its second glyph and keyed by the code before it, so A is searched for in
    // V's list.
    EXPECT_EQ(CFontKV::FindKerning('A', font->FindGlyph('V'))->amount, -3);
    EXPECT_EQ(CFontKV::FindKerning('V', font->FindGlyph('V')), nullptr);

    const uint32_t av[] = {'A', 'V', 0}, ava[] = {'A', 'V', 'A', 0};
    EXPECT_EQ(font->GetWidth(av, 0), 20) << "kerning is not measured";
    // Each glyph but the last steps by its advance plus the spacing: 12 + 12 + 10 = 34.
    EXPECT_EQ(font->GetWidth(ava, 2), 34) << "spacing between three glyphs adds 4";
    EXPECT_FLOAT_EQ(font->GetWidthSpaced(ava, 2, 0.5f), 20.5f);
    EXPECT_EQ(font->GetWidth(nullptr, 0), 0);
    EXPECT_EQ(font->GetWidth(ava, 1e30f), INT32_MAX) << "steps beyond 32 bits are held at the end";
    EXPECT_EQ(font->GetWidth(ava, -1e30f), INT32_MIN);
    // Both steps become 0 as a whole, advance included, which leaves only the last glyph's 10.
    EXPECT_EQ(font->GetWidth(ava, std::nanf("")), 10) << "a NaN step counts as 0";
}

TEST_F(FontLoadTest, EntriesReachingOutsideTheChunkFailTheLoad) {
    struct Case {
        const char* what;
        // When not empty, these replace the offsets the writer would give; an empty list selects
        // the kerning patch below instead.
        std::vector<uint32_t> glyphOffsets;
        int16_t kerningCount;
    };
    const Case cases[] = {
        {"a glyph offset past the chunk", {0x7FFFFF00u}, 0},
        {"a glyph offset before the chunk", {4}, 0},
        {"a kerning list past the chunk", {}, 0x7FFF},
        {"a negative kerning count", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Runner_RegisterChunkReaders();
        FontRecordInfo info = Font("fnt");
        info.glyphOffsets = c.glyphOffsets;
        std::vector<uint8_t> bytes = File({info});
        if (c.glyphOffsets.empty()) {
            // Patch the kerning count of the last glyph (U+25AF has none: its count is the last field).
            const std::string marker("\xAF\x25", 2);
            // U+25AF is stored low byte first, as AF 25. Searching from the end finds the last
            // glyph's code rather than an earlier chance match.
            const size_t at = std::string(bytes.begin(), bytes.end()).rfind(marker);
            ASSERT_NE(at, std::string::npos);
            // The code and six 16-bit fields take 14 bytes, so the count sits at 14 and 15, low
            // byte first: -1 becomes FF FF and 0x7FFF becomes FF 7F.
            bytes[at + 14] = static_cast<uint8_t>(c.kerningCount & 0xFF);
            bytes[at + 15] = static_cast<uint8_t>((c.kerningCount >> 8) & 0xFF);
        }
        EXPECT_FALSE(LoadBoth(bytes));
        // The fault must name the font chunk, so a failure elsewhere in the file does not pass for
        // the expected one.
        EXPECT_NE(LoadFault().find("FONT"), std::string::npos) << LoadFault();
    }
}

// Each request of the font chunk's read refused alone, answered with null: the load fails with its fault,
// or every font is listed whole.
TEST_F(FontLoadTest, ALoadRefusedMemoryFailsOrListsEveryFontWhole) {
    const std::vector<uint8_t> bytes = File({Font("fnt_first"), Font("fnt_second")});
    ASSERT_TRUE(LoadBoth(bytes)) << LoadFault(); // the header's state, for the chunk's reads below
    // Runs before the first attempt and after each check, so fonts listed by one attempt are not
    // counted in the next.
    const auto fresh = [&] {
        Font_Free();
        Hold(bytes);
    };
    fresh();
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [] {
            Chunk_Walk(*g_GameData.image, [](uint32_t tag, uint32_t, CDataReader& body) {
                if (tag == ChunkTag("FONT")) Font_Load(body);
            });
        },
        [&](bool threw) {
            // A refusal that raised is not checked further; one that failed quietly must report
            // the lack of memory, and a load without a fault must have both fonts.
            if (!threw && g_GameData.image->Failed()) {
                EXPECT_NE(LoadFault().find("no memory"), std::string::npos) << LoadFault();
            } else if (!threw) {
                ASSERT_EQ(Font_Count(), 2);
                EXPECT_STREQ(Font_GetName(0), "fnt_first");
                EXPECT_STREQ(Font_GetName(1), "fnt_second");
                const CFontKV* font = Font_Get(1);
                ASSERT_NE(font, nullptr);
                EXPECT_STREQ(font->name, "Test Sans");
                EXPECT_EQ(font->glyphCount, 3);
            }
            fresh();
        }));
}

} // namespace
