// Text element layout: paragraphs at runs of CR and LF (blank lines vanish), words wrapped to the frame,
// runs of spaces between words shortened to one, then vertical and horizontal alignment; and the drawing of
// laid-out lines with their character and word spacing.
#include "gfx/draw/draw_state.h"
#include "sprite/font/font.h"
#include "sprite/font/font_draw_quads.h"
#include "sprite/font/font_sdf.h"
#include "sprite/font/text.h"

#include <algorithm>
#include <vector>

namespace {

bool IsBreak(uint32_t c) {
    return c == 13 || c == 10;
}

struct Paragraph {
    int32_t start, length;
};

// Overwrites the breaks with 0, so each paragraph also ends as a string. "ab", LF, LF, "cd" gives
// {0, 2} and {4, 2}; a break at the very start gives an empty paragraph {0, 0}, and breaks at the
// end add none.
std::vector<Paragraph> CutParagraphs(uint32_t* buf, int32_t n) {
    std::vector<Paragraph> paragraphs;
    int32_t start = 0;
    for (int32_t i = 0; i < n;) {
        if (!IsBreak(buf[i])) {
            ++i;
            continue;
        }
        paragraphs.push_back({start, i - start});
        while (i < n && IsBreak(buf[i]))
            buf[i++] = 0;
        start = i;
    }
    if (start < n) paragraphs.push_back({start, n - start});
    return paragraphs;
}

} // namespace

void GR_Text_LayoutLines(const char* text, TextLineList& list, int32_t frameWidth, int32_t frameHeight,
                         int32_t alignment, bool wrap, float charSpacing, float lineSpacing,
                         float paragraphSpacing, float* blockWidth, float* blockHeight) {
    if (text == nullptr) return;
    list.Clear();
    CFontKV* font = GR_Text_SelectFont();
    const int32_t n = list.Decode(text);
    uint32_t* buf = list.buffer;
    const std::vector<Paragraph> paragraphs = CutParagraphs(buf, n);
    const auto lineStep = static_cast<float>(font->lineHeight);
    const float spaceWidth = static_cast<float>(font->GetAdvance(' ')) + charSpacing;
    const auto width = static_cast<float>(frameWidth);
    float y = 0, widest = 0;
    // Append never returns null, so the fields can be written even for a line that memory refused;
    // y and widest still count such a line.
    auto addLine = [&](uint32_t* start, float lineWidth, int32_t words) {
        TextLine* line = list.Append(start);
        line->yOffset = y;
        line->width = lineWidth;
        line->words = words;
        widest = std::max(widest, lineWidth);
        y += lineStep + lineSpacing;
        return line;
    };
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        int32_t start = paragraphs[p].start, end = start + paragraphs[p].length;
        if (!wrap) {
            TextLine* line =
                addLine(buf + start, static_cast<float>(font->GetWidth(buf + start, charSpacing)), 0);
            if (p + 1 == paragraphs.size()) {
                line->lastOfParagraph = true;
                y += paragraphSpacing;
            }
            continue;
        }
        while (start < end && buf[start] == ' ')
            ++start;
        // A paragraph without words takes a line's room but gets no TextLine.
        if (start == end) {
            y += lineStep + lineSpacing + paragraphSpacing;
            continue;
        }
        TextLine* last = nullptr;
        int32_t lineStart = start, words = 0;
        float lineWidth = 0;
        for (int32_t word = start; word < end;) {
            int32_t wordEnd = word;
            while (wordEnd < end && buf[wordEnd] != ' ')
                ++wordEnd;
            // Shortens the spaces after the word to one by moving the rest of the paragraph left.
            // For "a   b" at 0 to 5, wordEnd is 1, after is 4, two places are removed and end
            // becomes 3. The freed tail is filled with 0 and nothing past the old end moves, so
            // later paragraphs keep their indices.
            if (wordEnd + 1 < end && buf[wordEnd + 1] == ' ') {
                int32_t after = wordEnd + 1;
                while (after < end && buf[after] == ' ')
                    ++after;
                std::copy(buf + after, buf + end, buf + wordEnd + 1);
                const int32_t removed = after - (wordEnd + 1);
                std::fill(buf + end - removed, buf + end, 0u);
                end -= removed;
            }
            const float wordWidth = font->GetWidthSpaced(buf + word, wordEnd - word, charSpacing);
            // A word wider than the frame at the start of a line gets a line of its own, unbroken.
            // lineWidth and words stay 0, so the next word starts afresh.
            if (lineWidth + wordWidth > width && words == 0) {
                last = addLine(buf + word, wordWidth, 1);
                if (wordEnd < end) buf[wordEnd] = 0;
                lineStart = wordEnd + 1;
            } else if (lineWidth + wordWidth > width) {
                // Runs of spaces are already cut to one, so word - 1 is the single space before
                // this word, and the 0 there ends the finished line.
                buf[word - 1] = 0;
                last = addLine(buf + lineStart, lineWidth, words);
                lineStart = word;
                lineWidth = wordWidth;
                words = 1;
            } else {
                lineWidth += (words > 0 ? spaceWidth : 0.0f) + wordWidth;
                ++words;
            }
            word = wordEnd + 1;
        }
        // The open line is measured again as a whole. Its end needs a 0 unless it lies at n, where
        // Decode has already put one.
        if (lineStart < end) {
            if (end < n) buf[end] = 0;
            last = addLine(buf + lineStart,
                           font->GetWidthSpaced(buf + lineStart, end - lineStart, charSpacing), words);
        }
        if (last != nullptr) {
            // Keeps justification from stretching the closing line of a paragraph.
            last->lastOfParagraph = true;
            y += paragraphSpacing;
        }
    }
    // Takes off the spacing added after the last line. One wrapped paragraph of two lines with
    // step 20, line spacing 4 and paragraph spacing 10 gives y = 24 + 24 + 10 = 58 and a height of
    // 44.
    const float height = y - lineSpacing - paragraphSpacing;
    if (wrap) {
        // An alignment of 0x102 splits into vertical 1 and horizontal 2. With a frame height of
        // 100 and a block of 44, the middle shift is 28 and the bottom shift 56. Unwrapped text
        // ignores the frame height.
        const int32_t vertical = alignment >> 8;
        const float shift = vertical == 1   ? (static_cast<float>(frameHeight) - height) * 0.5f
                            : vertical == 2 ? static_cast<float>(frameHeight) - height
                                            : 0.0f;
        if (shift != 0.0f)
            for (TextLine* line = list.head; line != nullptr; line = line->next)
                line->yOffset += shift;
    }
    const int32_t horizontal = alignment & 0xFF;
    // Unwrapped lines align against the widest line, so that one gets offset 0.
    const float reference = wrap ? width : widest;
    for (TextLine* line = list.head; line != nullptr; line = line->next) {
        // Justifying spreads the spare width over the gaps between words: 30 spare and 4 words
        // give 10 at each of 3 spaces. Asking for more than one word also keeps the divisor from
        // being 0.
        const float spare = reference - line->width;
        if (horizontal == 1)
            line->xOffset = spare * 0.5f;
        else if (horizontal == 2)
            line->xOffset = spare;
        else if (horizontal == 3 && !line->lastOfParagraph && line->words > 1)
            line->spaceExtra = spare / static_cast<float>(line->words - 1);
    }
    if (blockWidth != nullptr) *blockWidth = widest;
    if (blockHeight != nullptr) *blockHeight = height;
}

void GR_Text_DrawLines(float x, float y, const TextLineList& list, float charSpacing) {
    // Widths and offsets in the list come from the font selected at layout time, so the same font
    // must be selected when drawing.
    CFontKV* font = GR_Text_SelectFont();
    const uint32_t colour = GR_Draw_GetColour() & 0xFFFFFF;
    const float alpha = GR_Draw_GetAlpha();
    for (const TextLine* line = list.head; line != nullptr; line = line->next)
        if (line->text[0] != 0)
            font->DrawTextLine(x + line->xOffset, y + line->yOffset, line->text, colour, alpha, charSpacing,
                               line->spaceExtra);
}

// Draws one line with x as the moving pen. A character without a glyph draws nothing but still
// adds charSpacing, and it leaves previous as it was, so kerning looks past it.
void CFontKV::DrawTextLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                           float charSpacing, float wordSpacing) {
    if (text == nullptr) return;
    y += static_cast<float>(lineHeight - ascender - ascenderOffset) * yScale;
    if (sprite >= 0) {
        DrawSpriteLine(x, y, text, colour, alpha, charSpacing);
        return;
    }
    GlyphQuads quads(*this, colour, alpha);
    if (quads.record == nullptr) return;
    FontSDFScope sdfScope(*this);
    quads.cut = Font_SDFQuadCut(*this, xScale, yScale);
    const FontGlyph* previous = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const GlyphCacheSlot* slot = nullptr;
        FontGlyph* glyph = FindGlyph(static_cast<int32_t>(*c), &slot);
        if (glyph != nullptr) {
            if (previous != nullptr && glyph->kerningCount > 0)
                if (const FontKerning* pair = FindKerning(previous->code, glyph)) x += pair->amount * xScale;
            // Glyphs without area emit no quad but still advance the pen.
            if (glyph->w * glyph->h > 0) quads.EmitPlain(*glyph, slot, x, y, xScale, yScale);
            x += glyph->advance * xScale;
            previous = glyph;
        }
        x += charSpacing;
        if (*c == ' ') x += wordSpacing;
    }
    sdfScope.End();
}
