// Glyph quads as the batcher receives them: placement, texture rectangle, colour word, kerning, spread,
// ascender offset, texel inset, corner ids and rotation; and the colour forms' gradient.
#include "base/memory/memory_manager_control.h"
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/gfx_device.h"
#include "sprite/font/font_world.h"
#include "support/script_error.h"

#include <cmath>
#include <memory>

namespace {

class GlyphDrawTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        FontWorld_Reset();
        texture_ = WhiteFontTexture();
        ASSERT_GE(texture_, 0);
        GR_Draw_SetDepth(0);
    }
    void TearDown() override {
        GR_Draw_SetCornerIds(false);
        font_.reset();
        FontWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // Glyphs A (6 x 8 at 4, 2; advance 7, offset 1), V (kerned -3 after A), a space of no size, on a
    // texture of their own (the font frees it).
    CFontKV& Font() {
        font_.reset();
        font_.reset(MakeFont(
            {{' ', 0, 0, 0, 0, 5, 0}, {'A', 4, 2, 6, 8, 7, 1}, {'V', 12, 2, 6, 8, 7, 0, {{'A', -3}}}},
            WhiteFontTexture()));
        return *font_;
    }

    // The quads of the captured batches: per glyph its left, top, right and bottom (from vertices 0 and 2).
    struct Quad {
        float left, top, right, bottom;
        TexturedVertex v[6];
    };
    static std::vector<Quad> Quads(const std::vector<CapturedBatch>& batches) {
        std::vector<Quad> quads;
        for (const CapturedBatch& batch : batches)
            for (int i = 0; i + 5 < batch.count; i += 6) {
                Quad quad{batch.Textured(i).x,
                          batch.Textured(i).y,
                          batch.Textured(i + 2).x,
                          batch.Textured(i + 2).y,
                          {}};
                for (int k = 0; k < 6; ++k)
                    quad.v[k] = batch.Textured(i + k);
                quads.push_back(quad);
            }
        return quads;
    }

    int32_t texture_ = -1;
    std::unique_ptr<CFontKV> font_;
};

TEST_F(GlyphDrawTest, PlainQuadsCoverTheGlyphWidenedByATexel) {
    struct Case {
        const char* what;
        float inset, xScale;
        bool sdf;
        int32_t ascenderOffset;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {"plain", 0, 1, false, 0, 10, 19, 18, 29},
        {"inset 0.5 widens by half a texel", 0.5f, 1, false, 0, 9.5f, 18.5f, 18.5f, 29.5f},
        {"x scale 2", 0, 2, false, 0, 11, 19, 27, 29},
        {"spread 3 moves the quad out", 0, 1, true, 0, 7, 16, 15, 26},
        {"ascender offset 2 lifts it", 0, 1, false, 2, 10, 17, 18, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFontKV& font = Font();
        font.texelInset = c.inset;
        font.xScale = c.xScale;
        font.sdf = c.sdf;
        font.spread = 3;
        font.ascenderOffset = c.ascenderOffset;
        BatchCapture capture;
        font.DrawText(10, 20, Codes("A").data(), 0x123456, 0.5f);
        const std::vector<CapturedBatch> batches = capture.Take();
        const std::vector<Quad> quads = Quads(batches);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].left, c.left);
        EXPECT_FLOAT_EQ(quads[0].top, c.top);
        EXPECT_FLOAT_EQ(quads[0].right, c.right);
        EXPECT_FLOAT_EQ(quads[0].bottom, c.bottom);
        EXPECT_EQ(quads[0].v[0].colour, 0x7F123456u) << "alpha 0.5 truncates to 127";
        EXPECT_FLOAT_EQ(quads[0].v[0].u, (3 - c.inset) / 64.0f);
        EXPECT_FLOAT_EQ(quads[0].v[2].v, (2 - 1 + 10 + c.inset) / 64.0f);
        EXPECT_EQ(batches[0].type, PR_TRIANGLELIST);
        EXPECT_EQ(batches[0].layout, 24u);
    }
}

class GlyphDrawWithoutMemoryTest : public GlyphDrawTest {};

// A glyph drawn while the batch's vertex memory cannot grow writes nothing; the next text is whole.
TEST_F(GlyphDrawWithoutMemoryTest, AGlyphDrawnWhileTheBatchCannotGrowWritesNothing) {
    CFontKV& font = Font();
    const std::vector<uint32_t> text = Codes("AV");
    GR_Batch_FreeVertexMemory(); // no vertex memory, nothing pending: the first glyph must grow it
    {
        testvalues::MutedErrors muted;
        // Every request refused, those the pools' cached blocks would serve too.
        MemoryManager_SetThreadHeapCountdown(0);
        font.DrawText(10, 20, text.data(), 0x123456, 1);
        MemoryManager_SetThreadHeapCountdown(-1);
    }
    EXPECT_EQ(GR_Batch_State().pendingType, -1) << "nothing reserved";
    BatchCapture capture;
    font.DrawText(10, 20, text.data(), 0x123456, 1);
    EXPECT_EQ(Quads(capture.Take()).size(), 2u);
}

TEST_F(GlyphDrawTest, DebugFontGlyphOfWidthSixIsNineUnitsWide) {
    std::vector<uint8_t> boxes(4 * 105, 0);
    boxes[4 * ('A' - 32) + 2] = 6, boxes[4 * ('A' - 32) + 3] = 10;
    CFontKV debug;
    EXPECT_TRUE(debug.CreateDefault(boxes.data(), 32, 136, texture_));
    EXPECT_STREQ(debug.name, "debug");
    EXPECT_EQ(debug.glyphCount, 105);
    EXPECT_EQ(debug.lineHeight, 10);
    BatchCapture capture;
    debug.DrawText(0, 0, Codes("A").data(), 0xFFFFFF, 1);
    const std::vector<Quad> quads = Quads(capture.Take());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 9.0f);
}

TEST_F(GlyphDrawTest, EmptyGlyphsOnlyAdvanceAndKerningMovesTheDrawnGlyph) {
    CFontKV& font = Font();
    BatchCapture capture;
    font.DrawText(0, 0, Codes("A V").data(), 0, 1);
    font.DrawText(0, 40, Codes("AV").data(), 0, 1);
    font.DrawText(0, 80, Codes("A?V").data(), 0, 1); // no glyph, no U+25AF: the plain form forgets A
    const std::vector<Quad> quads = Quads(capture.Take());
    ASSERT_EQ(quads.size(), 6u);
    EXPECT_FLOAT_EQ(quads[1].left, 7 + 5 - 1) << "the space drew nothing and advanced 5";
    EXPECT_FLOAT_EQ(quads[3].left, 7 - 3 - 1) << "V kerned by -3 after A";
    EXPECT_FLOAT_EQ(quads[5].left, 7 - 1) << "no kerning across a missing glyph";
    const uint32_t av[] = {'A', 'V', 0};
    EXPECT_EQ(font.GetWidth(av, 0), 14) << "measuring leaves kerning out";
}

TEST_F(GlyphDrawTest, CornerIdsMarkTheFourCorners) {
    CFontKV& font = Font();
    GR_Draw_SetCornerIds(true);
    BatchCapture capture;
    font.DrawText(0, 0, Codes("A").data(), 0xFFFFFF, 1);
    const std::vector<Quad> quads = Quads(capture.Take());
    ASSERT_EQ(quads.size(), 1u);
    const TexturedVertex* v = quads[0].v; // top-left, top-right, bottom-right, bottom-right, bottom-left
    EXPECT_EQ(v[0].colour & 0x10001u, 0u);
    EXPECT_EQ(v[1].colour & 0x10001u, 0x1u);
    EXPECT_EQ(v[2].colour & 0x10001u, 0x10000u);
    EXPECT_EQ(v[4].colour & 0x10001u, 0x10001u);
}

TEST_F(GlyphDrawTest, TransformedQuadsTurnAboutThePen) {
    CFontKV& font = Font();
    BatchCapture capture;
    font.DrawTextTransformed(10, 20, Codes("A").data(), 2, 1, 0, 0, 1);
    font.DrawTextTransformed(10, 20, Codes("AA").data(), 1, 1, 90, 0, 1);
    const std::vector<Quad> quads = Quads(capture.Take());
    ASSERT_EQ(quads.size(), 3u);
    // Unrotated at x scale 2: left = 10 + (1 - 1) x 2, right = left + 8 x 2; top = 20 - 1.
    EXPECT_FLOAT_EQ(quads[0].left, 10);
    EXPECT_FLOAT_EQ(quads[0].right, 26);
    EXPECT_FLOAT_EQ(quads[0].top, 19);
    // At 90 degrees the line runs up the screen: the top-left corner is P = (x - 1, y - 1 + 1) turned.
    const float c = std::cos(90 * 0.017453292f), s = std::sin(90 * 0.017453292f);
    EXPECT_NEAR(quads[1].v[0].x, 10 + 1 * c - c - s, 1e-4);
    EXPECT_NEAR(quads[1].v[0].y, 20 - 1 * s + s - c, 1e-4);
    EXPECT_NEAR(quads[1].v[1].x, quads[1].v[0].x + 8 * c, 1e-4) << "top-right along the line";
    EXPECT_NEAR(quads[1].v[1].y, quads[1].v[0].y - 8 * s, 1e-4);
    EXPECT_NEAR(quads[2].v[0].y - quads[1].v[0].y, -7 * s, 1e-4) << "the pen moved up by the advance";
}

// The transformed colour form places its quads where the plain transformed form does and spreads the
// gradient over the line as the other colour forms do.
TEST_F(GlyphDrawTest, TransformedColourFormPlacesQuadsAsThePlainOne) {
    CFontKV& font = Font();
    font.glyphs[1]->advance = 10;
    font.glyphs[2]->advance = 10;
    font.glyphs[2]->kerningCount = 0;
    BatchCapture capture;
    font.DrawTextTransformed(10, 20, Codes("AV").data(), 2, 1, 30, 0xFFFFFF, 1);
    const std::vector<Quad> plain = Quads(capture.Take());
    font.DrawTextTransformedColor(10, 20, Codes("AV").data(), 2, 1, 30, 0x000000, 0x0000FF, 0x0000FF,
                                  0x000000, 1);
    const std::vector<Quad> coloured = Quads(capture.Take());
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(coloured.size(), 2u);
    for (size_t q = 0; q < 2; ++q)
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(coloured[q].v[k].x, plain[q].v[k].x, 1e-4) << "quad " << q << " vertex " << k;
            EXPECT_NEAR(coloured[q].v[k].y, plain[q].v[k].y, 1e-4) << "quad " << q << " vertex " << k;
        }
    EXPECT_EQ(coloured[0].v[0].colour & 0xFF, 0u) << "fraction 0";
    EXPECT_EQ(coloured[0].v[1].colour & 0xFF, 128u) << "fraction 0.5";
    EXPECT_EQ(coloured[1].v[1].colour & 0xFF, 255u) << "fraction 1";
}

TEST_F(GlyphDrawTest, ColourFormsSpreadTheGradientOverTheLine) {
    CFontKV& font = Font();
    font.glyphs[1]->advance = 10;
    font.glyphs[2]->advance = 10;
    font.glyphs[2]->kerningCount = 0;
    BatchCapture capture;
    font.DrawTextColor(0, 0, Codes("AV").data(), 0x000000, 0x0000FF, 0x0000FF, 0x000000, 1);
    std::vector<Quad> quads = Quads(capture.Take());
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].v[0].colour & 0xFF, 0u) << "fraction 0";
    EXPECT_EQ(quads[0].v[1].colour & 0xFF, 128u) << "fraction 0.5 rounds 127.5 to even";
    EXPECT_EQ(quads[1].v[1].colour & 0xFF, 255u);

    // A line of width 0 takes the colours at fraction 0 instead of dividing by it.
    font.glyphs[1]->advance = 0;
    font.glyphs[2]->advance = 0;
    font.DrawTextColor(0, 0, Codes("AV").data(), 0x000010, 0x0000FF, 0x0000FF, 0x000010, 1);
    quads = Quads(capture.Take());
    ASSERT_EQ(quads.size(), 2u);
    for (const Quad& quad : quads)
        EXPECT_EQ(quad.v[1].colour & 0xFF, 0x10u);
}

} // namespace
