// Run-time fonts from DejaVu Sans (fonts-dejavu-core) found in the system's font folders: the glyph table
// against FreeType's own metrics, the range limits, missing files, and the glyph cache: slots recycled
// oldest first with a batch submitted only before reusing a slot of the current frame, growth of the cells,
// SDF switches, and cells that cannot fit the texture.
#include "gfx/batch_capture.h"
#include "gfx/device/device_texture.h"
#include "gfx/gfx_device.h"
#include "gfx/texture/texture.h"
#include "platform/files/platform_fonts.h"
#include "sprite/builtins/font_builtins.h"
#include "sprite/font/font_freetype.h"
#include "sprite/font/font_world.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FreeTypeFontTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        FontWorld_Reset();
        Font_InitFreeType();
        if (Function_FindBuiltin("font_add") < 0) {
            Font_InitFunctions();
            FontGraphics_InitFunctions();
        }
        g_FontTexturePageSize = 1024;
    }
    void TearDown() override {
        g_FontTexturePageSize = 1024;
        GR_Batch_Flush();
        FontWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    static CFontKV* Add(float size, int32_t first = 32, int32_t last = 127) {
        return Font_Get(Font_Add("DejaVuSans", size, false, false, first, last));
    }
    // A new frame of the batcher (as the frame end makes it).
    static void NextFrame() {
        GR_Batch_Flush();
        GR_Batch_EndFrame();
    }
};

int32_t Ceil26(FT_Pos value) {
    return static_cast<int32_t>((value + 63) >> 6);
}

TEST_F(FreeTypeFontTest, GlyphTableFollowsFreeTypesMetrics) {
    std::string path;
    ASSERT_TRUE(PlatformFonts_Find("DejaVuSans", &path)) << "fonts-dejavu-core is installed";
    CFontKV* font = Add(16, -5, 1000);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsFreeType());
    EXPECT_EQ(font->first, 0);
    EXPECT_EQ(font->last, 255);
    EXPECT_STREQ(font->name, "DejaVuSans");

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    FT_Set_Char_Size(face, 0, 16 * 64, 96, 96);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    int32_t mapped = 0;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index))
        mapped += code < 0x10000 ? 1 : 0;
    EXPECT_EQ(font->glyphCount, mapped + 1) << "the space made from U+0020 comes first";
    EXPECT_EQ(font->lineHeight, Ceil26(face->size->metrics.height));
    for (const uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{0x00E9}, uint32_t{0x0416}}) {
        SCOPED_TRACE(code);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        int32_t at = 0; // looked up by hand: a lookup would cache the glyph
        for (int32_t i = 1; i < font->glyphCount; ++i)
            if (font->glyphs[i]->code == code) at = i;
        const FontGlyph* glyph = font->glyphs[at];
        EXPECT_EQ(glyph->code, code);
        EXPECT_EQ(glyph->x, -1) << "not cached before it is looked up";
        EXPECT_EQ(glyph->w, Ceil26(m.width));
        EXPECT_EQ(glyph->h, Ceil26(face->size->metrics.ascender + m.height - m.horiBearingY));
        EXPECT_EQ(glyph->advance, Ceil26(m.horiAdvance));
        EXPECT_EQ(glyph->offset, Ceil26(m.horiBearingX));
    }
    // Kerning of a pair inside the range, held by the second glyph.
    FT_Vector k;
    FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'), FT_KERNING_DEFAULT, &k);
    FontGlyph* v = font->FindGlyph('V');
    const FontKerning* pair = CFontKV::FindKerning('A', v);
    if (k.x != 0) {
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->amount, Ceil26(k.x));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FreeTypeFontTest, MissingFilesAndUnsafeNamesFindNothing) {
    int32_t index = 0;
    const std::string printed =
        DebugConsoleOutput([&] { index = Font_Add("NoSuchFontAnywhere", 12, false, false, 32, 127); });
    EXPECT_EQ(index, -1);
    EXPECT_EQ(printed, "FreeType :: unable to find font file NoSuchFontAnywhere\n");
    EXPECT_EQ(Font_Count(), 0);
    std::string path;
    for (const char* name : {"../dejavu/DejaVuSans", "dejavu/DejaVuSans", "..DejaVuSans", "", "a\\b"})
        EXPECT_FALSE(PlatformFonts_Find(name, &path)) << name;
    EXPECT_TRUE(PlatformFonts_Find("DejaVuSans.ttf", &path));
}

// A size FreeType cannot take in 26.6 fixed point is refused with the size message.
TEST_F(FreeTypeFontTest, SizesBeyondFixedPointAreRefused) {
    for (float size : {NAN, INFINITY, 1e20f, -1e20f, 4e7f}) {
        int32_t index = 0;
        const std::string printed =
            DebugConsoleOutput([&] { index = Font_Add("DejaVuSans", size, false, false, 32, 127); });
        EXPECT_EQ(index, -1) << size;
        EXPECT_NE(printed.find("Unable to set font pixel size"), std::string::npos) << size;
    }
    EXPECT_NE(Add(24), nullptr);
}

// At a size whose cells pass 46,000 pixels a side, the cell estimate keeps the texture at its full side.
TEST_F(FreeTypeFontTest, HugeSizesKeepTheFullTexture) {
    CFontKV* font = Add(30000);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->lineHeight, 46341);
    EXPECT_EQ(font->cache.textureWidth, 1024);
}

TEST_F(FreeTypeFontTest, CacheRecyclesOldestSlotsAndFlushesOnlyForThisFrame) {
    g_FontTexturePageSize = 64;
    CFontKV* font = Add(12);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cache.textureWidth, 64);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const char* c = letters; *c != '\0'; ++c)
        font->FindGlyph(*c); // the cells grow to the tallest letter once
    const int32_t slots = font->cache.slotCount;
    ASSERT_GT(slots, 1);
    ASSERT_LT(slots, 26);
    NextFrame();
    BatchCapture capture;
    // slots distinct letters fit in this frame's batch; one more reuses a slot of this frame.
    std::string text(letters, static_cast<size_t>(slots));
    font->DrawText(0, 0, Codes(text.c_str()).data(), 0, 1);
    EXPECT_EQ(capture.Take().size(), 1u);
    NextFrame();
    font->DrawText(0, 0, Codes(text.c_str()).data(), 0, 1);
    const char extra[2] = {letters[slots], '\0'};
    font->DrawText(0, 0, Codes(extra).data(), 0, 1);
    EXPECT_EQ(capture.Take().size(), 2u) << "submitted before the reused slot was rewritten";
    NextFrame();
    const char another[2] = {letters[slots + 1], '\0'};
    font->DrawText(0, 0, Codes(another).data(), 0, 1);
    EXPECT_EQ(capture.Take().size(), 1u) << "the oldest slot was last used in an earlier frame";
}

TEST_F(FreeTypeFontTest, TallerGlyphsGrowTheCellsAndSdfRasterisesAgain) {
    CFontKV* font = Add(14);
    ASSERT_NE(font, nullptr);
    FontGlyph* dot = font->FindGlyph('.');
    const int32_t firstHeight = font->cache.cellHeight;
    EXPECT_GE(dot->x, 0);
    FontGlyph* tall = font->FindGlyph('|');
    EXPECT_GT(font->cache.cellHeight, firstHeight);
    EXPECT_EQ(dot->x, -1) << "the rebuild dropped the cached glyph";
    EXPECT_GE(tall->x, 0);

    // Only the cell and its margin change in the texture.
    const std::vector<uint8_t> before(font->cache.texture->pixels,
                                      font->cache.texture->pixels +
                                          4 * font->cache.textureWidth * font->cache.textureHeight);
    FontGlyph* a = font->FindGlyph('a');
    for (int32_t y = 0; y < font->cache.textureHeight; ++y)
        for (int32_t x = 0; x < font->cache.textureWidth; ++x) {
            const size_t at = 4 * (static_cast<size_t>(y) * font->cache.textureWidth + x);
            const bool inCell = x >= a->x - 2 && x < a->x + font->cache.cellWidth + 2 && y >= a->y - 2 &&
                                y < a->y + font->cache.cellHeight + 2;
            if (!inCell) {
                ASSERT_EQ(font->cache.texture->pixels[at + 3], before[at + 3]) << x << "," << y;
            }
        }

    font->SetSDF(true);
    EXPECT_TRUE(font->IsSDF());
    EXPECT_EQ(a->x, -1) << "switching SDF on rasterises every glyph again";
    font->FindGlyph('a');
    EXPECT_GE(a->x, 0);
    font->SetSDF(false);
    EXPECT_EQ(a->x, -1) << "and so does switching it off";
}

uint32_t BigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The offset in a TrueType file of glyph index's outline record, 0 when the file has none.
uint32_t GlyphRecordOffset(const uint8_t* file, uint32_t index) {
    uint32_t head = 0, loca = 0, glyf = 0;
    const uint32_t tables = BigEndian(file + 4, 2);
    for (uint32_t t = 0; t < tables; ++t) {
        const uint8_t* record = file + 12 + 16 * t;
        const uint32_t at = BigEndian(record + 8, 4);
        if (std::memcmp(record, "head", 4) == 0) head = at;
        if (std::memcmp(record, "loca", 4) == 0) loca = at;
        if (std::memcmp(record, "glyf", 4) == 0) glyf = at;
    }
    if (head == 0 || loca == 0 || glyf == 0) return 0;
    const bool longOffsets = BigEndian(file + head + 50, 2) != 0;
    return glyf +
           (longOffsets ? BigEndian(file + loca + 4 * index, 4) : 2 * BigEndian(file + loca + 2 * index, 2));
}

// A glyph that fails to render keeps the size it was opened with, which a damaged font may make any 16-bit
// value; the distance-field cache measures it inside its cell.
TEST_F(FreeTypeFontTest, AnSdfGlyphThatFailsToRenderIsMeasuredInsideItsCell) {
    CFontKV* font = Add(14);
    ASSERT_NE(font, nullptr);
    font->SetSDF(true);
    ASSERT_NE(font->FindGlyph('B'), nullptr);
    // FreeType reads outlines from the font's own copy of the file: a contour count no outline can hold
    // makes 'A' fail to load.
    const uint32_t record =
        GlyphRecordOffset(font->fileData, FT_Get_Char_Index(reinterpret_cast<FT_Face>(font->cache.face), 'A'));
    ASSERT_NE(record, 0u);
    font->fileData[record] = 0x7F, font->fileData[record + 1] = 0xFF;
    FontGlyph* a = nullptr; // looked up by hand: a lookup would cache the glyph
    for (int32_t i = 0; i < font->glyphCount; ++i)
        if (font->glyphs[i]->code == 'A') a = font->glyphs[i];
    ASSERT_NE(a, nullptr);
    for (const int16_t side : {int16_t{32767}, int16_t{-32768}}) {
        a->w = a->h = side;
        a->x = a->y = -1;
        const GlyphCacheSlot* slot = nullptr;
        ASSERT_EQ(font->FindGlyph('A', &slot), a);
        ASSERT_NE(slot, nullptr) << side;
        EXPECT_EQ(int16_t{a->w}, side) << "the glyph keeps its metrics";
        for (const GlyphReach& reach : slot->reach) {
            if (reach.right <= reach.left) continue; // nothing of the quad is kept
            EXPECT_GE(reach.left, slot->x - 3) << side;
            EXPECT_LE(reach.right, slot->x + font->cache.cellWidth + 3) << side;
        }
    }
}

TEST_F(FreeTypeFontTest, CellsThatDoNotFitTheTextureGetNoSlot) {
    g_FontTexturePageSize = 16; // held to 64
    CFontKV* font = Add(72);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cache.textureWidth, 64);
    FontGlyph* w = font->FindGlyph('W');
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(font->cache.slotCount, 0);
    EXPECT_EQ(w->x, -1);
}

// A bitmap font file of three glyphs (space, A, B) at 16 pixels: small enough to open once for every
// allocation the opening makes.
const char kTinyBdf[] = "STARTFONT 2.1\n"
                        "FONT -hc-tiny-medium-r-normal--16-120-96-96-c-80-iso10646-1\n"
                        "SIZE 12 96 96\n"
                        "FONTBOUNDINGBOX 8 16 0 -4\n"
                        "STARTPROPERTIES 5\n"
                        "PIXEL_SIZE 16\n"
                        "POINT_SIZE 120\n"
                        "FONT_ASCENT 12\n"
                        "FONT_DESCENT 4\n"
                        "CHARSET_REGISTRY \"ISO10646\"\n"
                        "CHARSET_ENCODING \"1\"\n"
                        "ENDPROPERTIES\n"
                        "CHARS 3\n"
                        "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
                        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 6 8 1 0\nBITMAP\n"
                        "30\n48\n84\n84\nFC\n84\n84\n84\nENDCHAR\n"
                        "STARTCHAR B\nENCODING 66\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 6 8 1 0\nBITMAP\n"
                        "F8\n84\n84\nF8\n84\n84\n84\nF8\nENDCHAR\n"
                        "ENDFONT\n";

class FreeTypeRefusalTest : public FreeTypeFontTest, public SaveArea {
  protected:
    void SetUp() override {
        FreeTypeFontTest::SetUp();
        SetUpSaveArea();
        Write(Prefix() / "tiny.bdf", kTinyBdf);
    }
    void TearDown() override {
        TearDownSaveArea();
        FreeTypeFontTest::TearDown();
    }
};

// Memory refused anywhere while a font file is opened (the glyph table, a glyph, the cache texture, the
// slot table) leaves no font and nothing held, whether the refusal answers null or raises; a font that
// opens has every glyph and can cache them.
TEST_F(FreeTypeRefusalTest, RefusedMemoryWhileOpeningLeavesNoFont) {
    const auto add = [] { return Font_Add("tiny.bdf", 12, false, false, 32, 127); };
    // The font table, a texture slot and the list of retired fonts grow once, before the walk.
    const int32_t first = add();
    ASSERT_GE(first, 0);
    EXPECT_EQ(Font_Get(first)->glyphCount, 4) << "the space first, then the three of the map";
    Font_Delete(first);
    Font_ReleaseRetired();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t index = -1;
        heapcountdown::EachRefusal(
            [&] { index = add(); },
            [&](const heapcountdown::Run& run) {
                if (index < 0) {
                    EXPECT_TRUE(run.refused);
                    return;
                }
                CFontKV* font = Font_Get(index);
                ASSERT_NE(font, nullptr);
                EXPECT_TRUE(font->IsFreeType());
                EXPECT_EQ(font->glyphCount, 4);
                for (int32_t i = 0; i < font->glyphCount; ++i)
                    EXPECT_NE(font->glyphs[i], nullptr);
                EXPECT_NE(font->FindGlyph('B'), nullptr);
                Font_Delete(index);
                Font_ReleaseRetired();
                index = -1;
            },
            answer);
    }
}

// A font that fails to open takes no texture slot: with every slot in use (so that a new font's texture
// needs a new one), one request refused anywhere either makes the whole font or leaves the texture table
// and the heap as they were.
TEST_F(FreeTypeRefusalTest, AFontRefusedOneRequestTakesNoTextureSlot) {
    // The font table and the list of retired fonts grow once, before the walk, and so does what the
    // look-up of a font file that is not found keeps for later look-ups (a file whose read is refused is
    // looked for in the system's font folders).
    Font_Delete(Font_Add("tiny.bdf", 12, false, false, 32, 127));
    Font_ReleaseRetired();
    DebugConsoleOutput([] { EXPECT_LT(Font_Add("missing.bdf", 12, false, false, 32, 127), 0); });
    std::vector<int> fillers;
    // A free slot (a deleted font's) is taken by a texture kept to the end.
    const auto fill = [&] {
        for (int id = 0; id < GR_Texture_Count(); ++id)
            if (GR_Texture_GetInfo(id) == nullptr)
                fillers.push_back(GR_Texture_CreateTarget(1, 1, false, 0, 6));
    };
    fill();
    int32_t index = -1;
    int textures = 0;
    int64_t kept = 0;
    // The blocks the call keeps, counted as it ends (the walk's trace asks for memory before its check).
    struct Kept {
        int64_t* kept;
        int64_t before = MemoryManager_ThreadBlocksHeld();
        ~Kept() { *kept = MemoryManager_ThreadBlocksHeld() - before; }
    };
    // Errors muted, as a refusal answered null leaves them: the missing texture's error returns.
    const bool muted = g_CodeErrorsMuted;
    g_CodeErrorsMuted = true;
    const bool ended = heapcountdown::EachSingleRefusal(
        [&] {
            textures = GR_Texture_Count();
            const Kept counted{&kept};
            index = Font_Add("tiny.bdf", 12, false, false, 32, 127);
        },
        [&](bool) {
            if (index < 0) {
                EXPECT_EQ(GR_Texture_Count(), textures);
                EXPECT_EQ(kept, 0);
                return;
            }
            ASSERT_NE(Font_Get(index), nullptr);
            EXPECT_NE(Font_Get(index)->FindGlyph('B'), nullptr);
            Font_Delete(index);
            Font_ReleaseRetired();
            index = -1;
            fill();
        });
    g_CodeErrorsMuted = muted;
    EXPECT_TRUE(ended);
    for (const int id : fillers)
        GR_Texture_Unload(id);
}

// A slot the heap refuses while the cache is laid out ends the layout: the slot count is that of the
// slots linked, whether the refusal answers null or raises.
TEST_F(FreeTypeRefusalTest, RefusedSlotsLeaveTheCountOfTheSlotsMade) {
    CFontKV* font = Font_Get(Font_Add("tiny.bdf", 12, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->FindGlyph('A'), nullptr);
    const int32_t slots = font->cache.slotCount;
    ASSERT_GT(slots, 1);
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t previous = font->cache.slotCount;
        heapcountdown::EachRefusal(
            [&] { Font_GlyphCacheInit(font->cache); },
            [&](const heapcountdown::Run& run) {
                int32_t linked = 0;
                for (const GlyphCacheSlot* slot = font->cache.head; slot != nullptr; slot = slot->next)
                    ++linked;
                EXPECT_EQ(font->cache.slotCount, linked) << "refused at request " << run.allowed;
                EXPECT_EQ(linked < slots, run.refused);
                const int64_t kept = linked - previous;
                previous = linked;
                return kept;
            },
            answer);
    }
    EXPECT_NE(font->FindGlyph('B'), nullptr);
    EXPECT_GE(font->FindGlyph('B')->x, 0);
}

TEST_F(FreeTypeFontTest, SpreadBuiltinsCheckTheRange) {
    const int32_t index = Font_Add("DejaVuSans", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    EXPECT_EQ(DebugConsoleOutput([&] {
                  CallBuiltin("font_sdf_spread", Reals({double(index), 1}));
              }),
              "font_sdf_spread() - specified spread value 1 out of range (must be between 2 and 32)\n");
    EXPECT_EQ(DebugConsoleOutput([&] {
                  CallBuiltin("font_sdf_spread", Reals({double(index), 33}));
              }),
              "font_sdf_spread() - specified spread value 33 out of range (must be between 2 and 32)\n");
    for (const double spread : {2.0, 32.0}) {
        CallBuiltin("font_sdf_spread", Reals({double(index), spread}));
        EXPECT_EQ(CallBuiltinNumber("font_get_sdf_spread", Reals({double(index)})), spread);
    }
    CallBuiltin("font_enable_sdf", Reals({double(index), 1}));
    EXPECT_EQ(CallBuiltinNumber("font_get_sdf_enabled", Reals({double(index)})), 1);
}

} // namespace
