// Text splitting, measuring, alignment and the text state, with a sprite font whose glyphs all advance 10
// (frames 10 x 15) as the current font.
#include "base/memory/memory_manager_control.h"
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/gfx_device.h"
#include "gfx/texture/texture.h"
#include "runtime/state/loaded_game.h"
#include "sprite/font/builtin_font_data.h"
#include "sprite/font/font_world.h"
#include "sprite/sprite_world.h"
#include "support/heap_countdown.h"

#include <string>
#include <vector>

namespace {

// Runs the text functions against a small sprite font and checks the lines they split, the sizes
// they measure and the vertices they draw. The fixture resets the sprite and font worlds, builds
// the font and makes it current, so expected values follow from 10 pixels per glyph and 15 per
// line. Splitting is read back through a linked list, drawing through captured batches. The later
// tests turn to fonts and images that are deleted, shared or refused memory. The current font, the
// alignments and the default font are global state, so setup and teardown have to bracket every
// test.
class TextTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        FontWorld_Reset();
        const int32_t sprite = SpriteWorldTest::RuntimeSprite(10, 15, std::vector<uint32_t>(8, 0xFFFFFFFF));
        font_ = Font_AddSpriteExt(sprite, "aAbB#V ", false, 0);
        ASSERT_GE(font_, 0);
        GR_Text_SetFont(font_);
        // Expected positions reach billions of pixels off screen, and their vertices must still
        // arrive in the capture.
        g_DrawNoCulling = true;
    }
    void TearDown() override {
        g_DrawNoCulling = false;
        // Pending batches go out while the font and its sprite still exist; the resets below
        // remove both.
        GR_Batch_Flush();
        FontWorld_Reset();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // The lines of the text, as UTF-8 of their code points (all ASCII here).
    static std::vector<std::string> Lines(const char* text, int32_t width) {
        TextLineList list;
        GR_Text_SplitLines(text, width, list);
        std::vector<std::string> lines;
        for (const TextLine* line = list.head; line != nullptr; line = line->next) {
            std::string s;
            // The line's text is an array of 32-bit code points ended by a zero.
            for (const uint32_t* c = line->text; *c != 0; ++c)
                s += static_cast<char>(*c);
            lines.push_back(s);
        }
        // The stored count must match the nodes walked. EXPECT is used because ASSERT cannot
        // return from a function that yields a value.
        EXPECT_EQ(list.count, static_cast<int32_t>(lines.size()));
        return lines;
    }

    int32_t font_ = -1;
};

using Lines_ = std::vector<std::string>;

TEST_F(TextTest, BreaksEndLinesAndPairsCountOnce) {
    struct Case {
        const char* text;
        Lines_ lines;
    };
    // A mixed pair in either order is one break, while two equal ones leave an empty line between
    // them. A leading break gives an empty first line, a trailing one adds nothing, and empty text
    // has no lines at all. '#' is an ordinary character.
    for (const Case& c : {Case{"A#B", {"A#B"}}, Case{"A\nB", {"A", "B"}}, Case{"A\r\nB", {"A", "B"}},
                          Case{"A\n\rB", {"A", "B"}}, Case{"A\n\nB", {"A", "", "B"}}, Case{"A\n", {"A"}},
                          Case{"\nA", {"", "A"}}, Case{"", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Lines(c.text, -1), c.lines);
        // The longest case is three glyphs, 30 pixels, so a width of 1000 adds no breaks.
        EXPECT_EQ(Lines(c.text, 1000), c.lines) << "wrapping keeps the same breaks";
    }
}

TEST_F(TextTest, WrappingBreaksAtSpacesAndKeepsLongWordsWhole) {
    // The second word is 120 pixels wide, over the limit of 100, yet is not split.
    EXPECT_EQ(Lines("aaaa bbbbbbbbbbbb", 100), (Lines_{"aaaa", "bbbbbbbbbbbb"}));
    EXPECT_EQ(Lines("aaaa  bbbb", 50), (Lines_{"aaaa", "bbbb"})) << "the first space is cut off the line";
    // "ab ab" is five glyphs, exactly 50 pixels, so a line may fill the whole width.
    EXPECT_EQ(Lines("ab ab ab", 50), (Lines_{"ab ab", "ab"}));
    // Width 0 yields no lines and reports on standard output, so the message is captured and
    // compared too.
    testing::internal::CaptureStdout();
    const Lines_ none = Lines("ab", 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(printed, "string \"ab\" with width 0 - unable to fit\ncallstack - \n");
}

TEST_F(TextTest, MeasuresTakeTheWidestLineAndTheLineSteps) {
    EXPECT_EQ(GR_Text_StringWidth("aaaa\nbb", -1, -1), 40);
    EXPECT_EQ(GR_Text_StringHeight("aaaa\nbb", -1, -1), 30);
    EXPECT_EQ(GR_Text_StringHeight("a\nb\nb", 0, -1), 15) << "separation 0 adds nothing per line";
    // The height is one line of 15 plus a step for each further line: 15 + 20 = 35. With -1 the
    // step is the line height itself, hence 30 for two lines above.
    EXPECT_EQ(GR_Text_StringHeight("a\nb", 20, -1), 35);
    EXPECT_EQ(GR_Text_StringWidth("", -1, -1), 0);
    EXPECT_EQ(GR_Text_StringHeight("", -1, -1), 0);
    // Unwrapped the text would be 80 wide; at 50 it becomes lines of 40 and 30.
    EXPECT_EQ(GR_Text_StringWidth("aaaa bbb", -1, 50), 40);
    // 15 + 2 * 2000000000 is 4000000015, past the largest 32-bit value, so the result stops there.
    EXPECT_EQ(GR_Text_StringHeight("a\nb\nc", 2000000000, -1), INT32_MAX) << "held within 32 bits";
}

// Line steps of large separations are summed beyond 32 bits before they move the block.
TEST_F(TextTest, LargeSeparationsMoveTheBlockWithoutOverflow) {
    GR_Text_SetVAlign(2);
    // Gives the y of the first captured vertex. An empty capture gives 0, which cannot pass for
    // the huge negative values expected below.
    const auto firstY = [](auto draw) {
        BatchCapture capture;
        draw();
        const std::vector<CapturedBatch> batches = capture.Take();
        return batches.empty() ? 0.0f : batches[0].Textured(0).y;
    };
    // Bottom alignment lifts the block by its height: 100 - (15 + 2 * 2e9) = 85 - 4e9.
    EXPECT_FLOAT_EQ(firstY([] { GR_Text_Draw(0, 100, "a\nb\nc", 2000000000, -1); }), 85.0f - 4e9f)
        << "the line height, then two steps";
    // The coloured draw counts a step for each of the three lines and no separate line height: 100
    // - 3 * 2e9.
    EXPECT_FLOAT_EQ(firstY([] {
                        GR_Text_DrawColor(0, 100, "a\nb\nc", 2000000000, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                          0xFFFFFF, 1);
                    }),
                    100.0f - 6e9f)
        << "three steps";
}

TEST_F(TextTest, AlignmentMovesTheLines) {
    // A font one and a half glyphs wide per character: a line of 15 pixels.
    const int32_t wide = SpriteWorldTest::RuntimeSprite(15, 15, {0xFFFFFFFF});
    // The odd width and height make the rounding of the halves visible: 15 / 2 gives 7, so 100
    // becomes 93 and not 92.5.
    GR_Text_SetFont(Font_AddSpriteExt(wide, "a", false, 0));
    GR_Text_SetHAlign(1);
    GR_Text_SetVAlign(1);
    BatchCapture capture;
    GR_Text_Draw(100, 100, "a", -1, -1);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_FALSE(batches.empty());
    EXPECT_FLOAT_EQ(batches[0].Textured(0).x, 93) << "centre of 15 moves 7 left";
    EXPECT_FLOAT_EQ(batches[0].Textured(0).y, 93) << "middle of 15 moves 7 up";
    // An alignment out of range is stored as 0; the earlier 1 is not kept.
    GR_Text_SetHAlign(7);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
    GR_Text_SetVAlign(2);
    EXPECT_EQ(GR_Text_GetVAlign(), 2);
    GR_Text_Reset();
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
}

TEST_F(TextTest, ADeletedFontFallsBackToTheDefaultFont) {
    ASSERT_TRUE(Font_Delete(font_));
    EXPECT_EQ(GR_Text_GetFont(), font_) << "the index stays";
    // Deleting leaves the current index alone; the fallback is resolved when the font is selected
    // for use. Setting the deleted index again, as below, stores -1 instead.
    EXPECT_EQ(GR_Text_SelectFont(), GR_Text_GetDefaultFont());
    GR_Text_SetFont(font_);
    EXPECT_EQ(GR_Text_GetFont(), -1);
}

// Whether the device texture is still one of the device's textures.
bool Listed(const DeviceTexture* texture) {
    // Only the addresses are compared and the argument is never dereferenced, so it may point to a
    // texture already freed.
    for (const DeviceTexture* t = DeviceTexture_First(); t != nullptr; t = t->next)
        if (t == texture) return true;
    return false;
}

// The debug font image whose copy of the embedded picture memory refuses is not made (null), and the
// next request makes it.
TEST_F(TextTest, RefusedMemoryGivesNoDebugFontImage) {
    ASSERT_NE(GR_Text_DebugFontImage(), nullptr);
    // The image is kept once made, so it is dropped here to make the first counted run build it
    // anew.
    GR_Text_Free();
    DeviceTexture* image = nullptr;
    heapcountdown::EachRefusal([&] { image = GR_Text_DebugFontImage(); },
                               [&](const heapcountdown::Run& run) {
                                   // A null image is accepted only in a run where a request was
                                   // really refused.
                                   EXPECT_TRUE(image != nullptr || run.refused) << run.allowed;
                                   // Each run must start without a kept image, and the cleared
                                   // pointer keeps one run's result from counting for the next.
                                   GR_Text_Free();
                                   image = nullptr;
                               });
    EXPECT_NE(GR_Text_DebugFontImage(), nullptr);
}

TEST_F(TextTest, TheDebugFontImageIsKeptAndAnOlderGamesDefaultFontIsAttachedToIt) {
    // The layout flag is global, so its value is put back at the end.
    const bool newer = g_LoadedGame.newerLayout;
    g_LoadedGame.newerLayout = false;
    const CFontKV* font = GR_Text_GetDefaultFont();
    DeviceTexture* image = GR_Text_DebugFontImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GR_Text_DebugFontImage(), image) << "made once";
    // The slot number is noted now because it is used to look up the record after the text state
    // is freed.
    const int32_t slot = font->ImageTextureId();
    const CTexture* record = GR_Texture_GetInfo(slot);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->texture, image) << "the font draws from the image the overlay draws with";
    EXPECT_EQ(image->id, slot);
    EXPECT_EQ(record->width, 256);
    EXPECT_EQ(record->deviceHeight, 128);
    EXPECT_FLOAT_EQ(record->texelWidth, 1.0f / 256);
    GR_Text_Free();
    EXPECT_EQ(GR_Texture_GetInfo(slot), nullptr) << "freeing the text state unloads the slot";
    EXPECT_FALSE(Listed(image)) << "and the image with the slot";

    g_LoadedGame.newerLayout = true;
    // With the newer layout the default font does not take the debug image, so freeing the text
    // state has to release that image separately.
    GR_Text_GetDefaultFont();
    image = GR_Text_DebugFontImage();
    ASSERT_NE(image, nullptr);
    GR_Text_Free();
    EXPECT_FALSE(Listed(image)) << "an image the default font never took is freed on its own";
    g_LoadedGame.newerLayout = newer;
}

// The embedded default font made while the heap refuses: a font without glyphs or entry, which is made
// whole when asked again.
TEST_F(TextTest, TheEmbeddedFontRefusedItsMemoryIsLeftEmptyAndMadeWhenAskedAgain) {
    CFontKV font;
    // The heap refuses, and the pool's blocks of the image's size are taken first.
    MemoryManager_SetThreadHeapFailure(true);
    std::vector<void*> taken;
    // Blocks of the size the font will ask for are taken until one request fails, so the pool
    // cannot serve the creation either. The limit ends the loop even if no request fails.
    while (taken.size() < 100000)
        if (void* block = MemoryManager_Alloc(g_EmbeddedDefaultFont.pngSize, __FILE__, __LINE__, false))
            taken.push_back(block);
        else
            break;
    // Holds the result of the creation, which is expected to be false.
    const bool refused = font.CreateFromEmbedded(g_EmbeddedDefaultFont);
    // The heap works again and the blocks are returned before the checks, so the second creation
    // can succeed.
    MemoryManager_SetThreadHeapFailure(false);
    for (void* block : taken)
        MemoryManager_Free(block);
    EXPECT_FALSE(refused);
    EXPECT_EQ(font.glyphCount, 0);
    EXPECT_EQ(font.entry, nullptr);
    EXPECT_EQ(font.FindGlyph('a'), nullptr);
    // The same object is used again, so a failed creation must leave it fit for another try.
    EXPECT_TRUE(font.CreateFromEmbedded(g_EmbeddedDefaultFont));
    EXPECT_GT(font.glyphCount, 0);
    EXPECT_NE(font.entry, nullptr);
}

} // namespace
