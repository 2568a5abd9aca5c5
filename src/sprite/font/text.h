// The text front end of the draw_text family, the measuring built-ins and the text element layout: the
// text state (current font, alignments), the built-in default font, splitting UTF-8 text into lines at
// line breaks and, with a wrap width, at spaces, the alignment of the lines and their measures. Each
// line is drawn glyph by glyph by the font. Main thread only.
//
// Line breaks: CR and LF each end a line, but CR LF and LF CR count as one break; a final break makes no
// empty line. A wrap width below 0 (or 10,000,000) means no wrapping.
#pragma once

#include <cstdint>

class CFontKV;
struct DeviceTexture;

// One line of a TextLineList: its code points in the list's buffer, ended by a 0 written into it. The
// remaining fields are the text element layout's (text_layout.cpp).
struct TextLine {
    TextLine* next = nullptr;
    uint32_t* text = nullptr;
    float xOffset = 0, yOffset = 0;
    float spaceExtra = 0; // width added at every space of a justified line
    float width = 0;
    bool lastOfParagraph = false;
    int32_t words = 0;
};

struct TextLineList {
    TextLine* head = nullptr;
    TextLine* tail = nullptr;
    int32_t count = 0;
    uint32_t* buffer = nullptr;

    TextLineList() = default;
    ~TextLineList() { Clear(); }
    TextLineList(const TextLineList&) = delete;
    TextLineList& operator=(const TextLineList&) = delete;

    // Frees every line and the buffer.
    void Clear();
    // The new last line. When no memory is left for it the text is laid out into a spare record that
    // the list does not hold: the line is dropped.
    TextLine* Append(uint32_t* text);
    // Decodes UTF-8 into a new buffer (n code points and a 0) that the list owns; n. 0 and no buffer
    // when no memory is left for it.
    [[nodiscard]] int32_t Decode(const char* text);

  private:
    TextLine m_dropped;
};

constexpr int32_t kTextNoWrap = 10000000;

// The current font: an index naming a font, else -1 (the default font).
void GR_Text_SetFont(int32_t index);
int32_t GR_Text_GetFont();
// 1 and 2 stay, any other value becomes 0.
void GR_Text_SetHAlign(int32_t value);
void GR_Text_SetVAlign(int32_t value);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// The built-in default font, made on first need: the embedded default font in games of the newer format,
// else the debug font.
CFontKV* GR_Text_GetDefaultFont();
// The font text calls work with: the current font when it exists, else the default font.
CFontKV* GR_Text_SelectFont();

// Fills the list with the lines of the text (the list emptied first; a missing text leaves it as it
// was). A character wider than the wrap width at the start of a line stops the splitting with
// "string \"%s\" with width %d - unable to fit\ncallstack - %s\n" on the release console.
void GR_Text_SplitLines(const char* text, int32_t wrapWidth, TextLineList& list);
// true for 0, 9 to 13, 0x20, 0x85, 0x1680, 0x180E, 0x2000 to 0x2006, 0x2008 to 0x200D, 0x2028, 0x2029,
// 0x205F and 0x3000.
bool GR_Text_IsSpace(uint32_t codePoint);

// Text at (x, y) in the current font and alignments, lines separation apart (the line height when 0 or
// less) and wrapped to the width; colour and alpha from the draw state.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
// Four corner colours over each line; a separation below 0 becomes the line height.
void GR_Text_DrawColor(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                       uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// Scaled and turned (degrees) about (x, y).
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                             float xScale, float yScale, float angle);
void GR_Text_DrawTransformedColor(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                  float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha);
// The widest line; the line height plus separation per further line (0 without lines).
int32_t GR_Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth);
int32_t GR_Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);

// Game end and restart: default font, both alignments 0, draw colour and alpha back to the game's default.
void GR_Text_Reset();
// Shut-down: the debug font's image freed (with the default font's texture slot when one is attached to
// it) and forgotten, the default font deleted, then the resets.
void GR_Text_Free();
// The debug font's image (256 x 128, glyph boxes in g_DebugFontBoxes) as a device texture, made on first
// use and kept (it owns its copy of the image); null when it cannot be made. The debug overlay draws its
// text with it; the default font of a game of the older layout draws through a 256 x 128 texture slot
// attached to it.
[[nodiscard]] DeviceTexture* GR_Text_DebugFontImage();

// Text element layout (text_layout.cpp). Lays the text out in the selected font into the list: paragraphs
// at runs of CR and LF, words wrapped to the frame width when wrap is set, alignment bits 0-7 horizontal
// (0 left, 1 centre, 2 right, 3 justify) and 8 and up vertical (1 middle, 2 bottom), extra spacing
// between characters, lines and paragraphs; the block's width and height go to the optional outputs.
void GR_Text_LayoutLines(const char* text, TextLineList& list, int32_t frameWidth, int32_t frameHeight,
                         int32_t alignment, bool wrap, float charSpacing, float lineSpacing,
                         float paragraphSpacing, float* blockWidth, float* blockHeight);
// Draws every non-empty line at its offsets from (x, y) with the draw colour and alpha.
void GR_Text_DrawLines(float x, float y, const TextLineList& list, float charSpacing);
