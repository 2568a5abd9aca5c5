// Text element layout with a sprite font whose glyphs (the space too) all advance 10 on lines of 15:
// paragraphs, wrapping, spaces, spacing, alignment and justification, and the drawn pen positions.
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/gfx_device.h"
#include "sprite/font/font_world.h"
#include "sprite/sprite_world.h"

#include <memory>
#include <string>

namespace {

// Lays short strings out with a fixed-advance font and checks the line texts, offsets and sizes
// against sums that can be done by hand. SetUp makes the sprite and then the font from it; Layout
// runs each layout into the one shared list_ and gathers the result in a Laid for the test to
// read. The last check goes past the layout and captures the vertices that a font batches for a
// single line.
class TextLayoutTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        FontWorld_Reset();
        const int32_t sprite = SpriteWorldTest::RuntimeSprite(10, 15, std::vector<uint32_t>(6, 0xFFFFFFFF));
        GR_Text_SetFont(Font_AddSpriteExt(sprite, "abcd ", false, 0));
        g_DrawNoCulling = true;
    }
    void TearDown() override {
        g_DrawNoCulling = false;
        // What is still batched goes out while the font and its sprite exist; they are then
        // dropped in the reverse of the order they were made.
        GR_Batch_Flush();
        FontWorld_Reset();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // The pointers in lines lead into list_, which the next Layout call fills anew, so read them
    // before laying out again. The strings in texts are copies and stay good.
    struct Laid {
        std::vector<std::string> texts;
        std::vector<const TextLine*> lines;
        float width = 0, height = 0;
    };
    Laid Layout(const char* text, int32_t frameWidth, int32_t alignment, bool wrap, float charSpacing = 0,
                float lineSpacing = 0, float paragraphSpacing = 0, int32_t frameHeight = 100) {
        Laid laid;
        GR_Text_LayoutLines(text, list_, frameWidth, frameHeight, alignment, wrap, charSpacing, lineSpacing,
                            paragraphSpacing, &laid.width, &laid.height);
        for (const TextLine* line = list_.head; line != nullptr; line = line->next) {
            // A line's text is a run of 32-bit codes ended by a zero; narrowing each to a char is
            // enough for the ASCII used here.
            std::string s;
            for (const uint32_t* c = line->text; *c != 0; ++c)
                s += static_cast<char>(*c);
            laid.texts.push_back(s);
            laid.lines.push_back(line);
        }
        return laid;
    }

    TextLineList list_;
};

using Texts = std::vector<std::string>;

TEST_F(TextLayoutTest, ParagraphsAndWrappedWords) {
    Laid laid = Layout("aa\n\nbb", 100, 0, false);
    EXPECT_EQ(laid.texts, (Texts{"aa", "bb"})) << "a run of breaks is one break";
    laid = Layout("aa   bb", 100, 0, true);
    EXPECT_EQ(laid.texts, (Texts{"aa bb"})) << "three spaces become one";
    EXPECT_FLOAT_EQ(laid.lines[0]->width, 50);
    laid = Layout("aaaaaaaaaaaa b", 100, 0, true);
    EXPECT_EQ(laid.texts, (Texts{"aaaaaaaaaaaa", "b"}));
    EXPECT_FLOAT_EQ(laid.width, 120) << "a word wider than the frame sits alone and widens the block";
    // The text holds an empty paragraph and one of spaces only; neither gives a line, but each
    // moves the next one down by 22, so "ab" starts at 44.
    laid = Layout("\n  \nab", 100, 0, true, 0, 2, 5);
    EXPECT_EQ(laid.texts, (Texts{"ab"}));
    EXPECT_FLOAT_EQ(laid.lines[0]->yOffset, 2 * (15 + 2 + 5)) << "empty paragraphs only step down";
}

TEST_F(TextLayoutTest, SpacingAndBlockHeights) {
    Laid laid = Layout("a\nb\nc", 100, 0, false, 0, 2, 5);
    EXPECT_FLOAT_EQ(laid.height, 3 * 15 + 2 * 2) << "without wrapping paragraph spacing has no effect";
    EXPECT_TRUE(laid.lines[2]->lastOfParagraph);
    EXPECT_FALSE(laid.lines[0]->lastOfParagraph);
    // With wrapping on, n lines take n * 15 + (n - 1) * 7: 37 for two lines, and -7 for the empty
    // text below, which has no lines.
    laid = Layout("a\nb", 100, 0, true, 0, 2, 5);
    EXPECT_FLOAT_EQ(laid.lines[1]->yOffset, 15 + 2 + 5);
    EXPECT_FLOAT_EQ(laid.height, 2 * 15 + 2 + 5);
    laid = Layout("", 100, 0, true, 0, 2, 5);
    EXPECT_TRUE(laid.texts.empty());
    EXPECT_FLOAT_EQ(laid.height, -(2 + 5));
    laid = Layout("ab", 100, 0, true, 3);
    EXPECT_FLOAT_EQ(laid.lines[0]->width, 23) << "character spacing between the two";
}

TEST_F(TextLayoutTest, AlignmentAndJustification) {
    // A word joins while the line's width without the space plus the word's stays within the frame.
    EXPECT_EQ(Layout("aa bb cc dd", 100, 0, true).texts, (Texts{"aa bb cc dd"}));
    // "aa bb cc" is 80 wide and "dddd" 40, so 120 passes the frame and the word wraps. The "dd"
    // above still joined, as 80 + 20 is exactly 100, though that line with its space is 110 wide.
    Laid laid = Layout("aa bb cc dddd", 100, 3, true);
    ASSERT_EQ(laid.texts, (Texts{"aa bb cc", "dddd"}));
    EXPECT_FLOAT_EQ(laid.lines[0]->spaceExtra, 10) << "20 left over across two spaces";
    EXPECT_FLOAT_EQ(laid.lines[1]->spaceExtra, 0) << "the last line stays unstretched";
    // The low byte of the alignment is horizontal and the next one vertical, 1 being centred in
    // both: (100 - 20) / 2 gives 40 across.
    laid = Layout("ab", 100, 1 | 1 << 8, true);
    EXPECT_FLOAT_EQ(laid.lines[0]->xOffset, 40);
    EXPECT_FLOAT_EQ(laid.lines[0]->yOffset, (100 - 15) * 0.5f);
    laid = Layout("ab\nabcd", 0, 2, false);
    EXPECT_FLOAT_EQ(laid.lines[0]->xOffset, 20) << "right-aligned against the widest line";

    // Drawn by a font with an image: the word spacing moves the pen at every space (sprite fonts take none).
    std::unique_ptr<CFontKV> font(
        MakeFont({{' ', 0, 0, 0, 0, 10, 0}, {'a', 0, 0, 8, 15, 10, 0}, {'b', 0, 0, 8, 15, 10, 0}},
                 WhiteFontTexture()));
    BatchCapture capture;
    font->DrawTextLine(5, 0, Codes("ab ab").data(), 0, 1, 1, 10);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    // Four quads of six vertices for five codes: the space has no size and adds no quad, so vertex
    // 12 begins the "a" after it.
    ASSERT_EQ(batches[0].count, 24);
    EXPECT_FLOAT_EQ(batches[0].Textured(6).x, 5 + 10 + 1 - 1) << "b after a and one character spacing";
    EXPECT_FLOAT_EQ(batches[0].Textured(12).x, 5 + 3 * (10 + 1) + 10 - 1) << "after the space's word spacing";
    EXPECT_FLOAT_EQ(batches[0].Textured(0).y, 15 - 1) << "lowered by the line height less the ascender";
}

} // namespace
