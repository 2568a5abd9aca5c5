// The text state, the default font, and drawing and measuring text line by line.
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device_texture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/timing_marker_hook.h"
#include "runtime/state/loaded_game.h"
#include "sprite/font/builtin_font_data.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/font/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t s_font = -1;
int32_t s_hAlign = 0, s_vAlign = 0;
// Owned here and freed by GR_Text_Free. s_defaultFontMade is kept apart because the object can
// exist while filling it failed; the next call then fills the same object again instead of making
// another.
CFontKV* s_defaultFont = nullptr;
bool s_defaultFontMade = false;
DeviceTexture* s_debugFontImage = nullptr;
// The default font's texture slot attached to the image (older games); -1 while there is none.
int32_t s_debugFontSlot = -1;

int32_t Align(int32_t value) {
    return value == 1 || value == 2 ? value : 0;
}


// The horizontal alignment's offset of a line: -(width / 2) truncated for centred lines, -width for lines
// aligned right.
float LineOffset(CFontKV& font, const uint32_t* line) {
    if (s_hAlign == 0) return 0.0f;
    const int32_t w = font.GetWidth(line, 0.0f);
    return static_cast<float>(s_hAlign == 1 ? -(w / 2) : -w);
}

// The selected font and the lines of the text.
struct TextLines {
    // The font is picked before the split, and a split that wraps picks by the same s_font, so
    // lines are measured and drawn with one font. The lines point into the list's buffer and live
    // only as long as this object.
    CFontKV* font;
    TextLineList list;
    TextLines(const char* text, int32_t wrapWidth) : font(GR_Text_SelectFont()) {
        GR_Text_SplitLines(text, wrapWidth, list);
    }
};

} // namespace

DeviceTexture* GR_Text_DebugFontImage() {
    if (s_debugFontImage != nullptr) return s_debugFontImage;
    // The image takes the copy as its source; a copy that memory refuses gives no image (null).
    MemoryManagerPtr<uint8_t> png(
        static_cast<uint8_t*>(MemoryManager_Alloc(g_DebugFontPngSize, __FILE__, __LINE__, false)));
    if (png == nullptr) return nullptr;
    std::memcpy(png.get(), g_DebugFontPng, g_DebugFontPngSize);
    TextureInfo info;
    s_debugFontImage = Texture_DecodeBlob(png.get(), static_cast<int>(g_DebugFontPngSize), &info, false);
    // Only a decoded image takes over the copy. When decoding fails, the smart pointer still holds
    // it and frees it at return, and s_debugFontImage stays null, so the next call tries again.
    if (s_debugFontImage != nullptr) png.release();
    return s_debugFontImage;
}

void GR_Text_SetFont(int32_t index) {
    if (Font_Exists(index)) {
        s_font = index;
        return;
    }
    // An unknown index builds the default font now rather than at the first draw, and
    // GR_Text_GetFont then reports -1.
    GR_Text_GetDefaultFont();
    s_font = -1;
}

int32_t GR_Text_GetFont() {
    return s_font;
}

void GR_Text_SetHAlign(int32_t value) {
    s_hAlign = Align(value);
}

void GR_Text_SetVAlign(int32_t value) {
    s_vAlign = Align(value);
}

int32_t GR_Text_GetHAlign() {
    return s_hAlign;
}

int32_t GR_Text_GetVAlign() {
    return s_vAlign;
}

CFontKV* GR_Text_GetDefaultFont() {
    if (s_defaultFontMade) return s_defaultFont;
    // A font whose memory was refused stays without glyphs until the next need makes it again.
    if (s_defaultFont == nullptr) s_defaultFont = new CFontKV();
    if (g_LoadedGame.newerLayout) {
        s_defaultFontMade = s_defaultFont->CreateFromEmbedded(g_EmbeddedDefaultFont);
    } else {
        // Once attached, the slot is reused by later attempts to fill the font. Without an image
        // it stays -1, CreateDefault is still called with it, and a font that was not made tries
        // the attach again on the next call.
        if (s_debugFontSlot < 0) {
            DeviceTexture* image = GR_Text_DebugFontImage();
            s_debugFontSlot = image != nullptr ? GR_Texture_AttachNew(image, 256, 128) : -1;
        }
        s_defaultFontMade = s_defaultFont->CreateDefault(g_DebugFontBoxes, 32, 136, s_debugFontSlot);
    }
    return s_defaultFont;
}

CFontKV* GR_Text_SelectFont() {
    // s_font is left as it is when the lookup fails, so a font that later exists at that index is
    // used without a new GR_Text_SetFont.
    CFontKV* font = Font_Get(s_font);
    return font != nullptr ? font : GR_Text_GetDefaultFont();
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
    const TimingMarkerScope marker(kTimingText, "Text");
    const TextLines lines(text, wrapWidth);
    const int32_t h = lines.font->GetHeight();
    // Zero counts as unset here, while GR_Text_DrawColor and DrawTransformed replace only values
    // below 0 and put all lines at one spot for 0.
    if (separation <= 0) separation = h;
    const int32_t n = lines.list.count;
    if (s_vAlign == 1) {
        // The block is one line height plus a separation per further line. With h 21, separation
        // 30 and 3 lines, middle moves y up by 10 + 30 = 40 and bottom by 21 + 60 = 81. The
        // product is taken in 64 bits, so many lines with a large separation cannot overflow it.
        y -= static_cast<float>(h / 2);
        y -= static_cast<float>(int64_t{n - 1} * separation / 2);
    } else if (s_vAlign == 2) {
        y -= static_cast<float>(h);
        y -= static_cast<float>(int64_t{n - 1} * separation);
    }
    const uint32_t colour = GR_Draw_GetColour() & 0xFFFFFF;
    const float alpha = GR_Draw_GetAlpha();
    for (const TextLine* line = lines.list.head; line != nullptr; line = line->next) {
        // An empty line draws nothing but still moves y, so blank lines keep their room.
        if (line->text[0] != 0) {
            lines.font->DrawText(x + LineOffset(*lines.font, line->text), y, line->text, colour, alpha);
        }
        y += static_cast<float>(separation);
    }
}

void GR_Text_DrawColor(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                       uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const TextLines lines(text, wrapWidth);
    if (separation < 0) separation = lines.font->GetHeight();
    // The block counts as lines times separation, without the line height that GR_Text_Draw adds:
    // 3 lines at separation 15 move up by 22 for middle, truncated from 22.5, and by 45 for
    // bottom.
    const int32_t n = lines.list.count;
    if (s_vAlign == 1)
        y -= static_cast<float>(int64_t{n} * separation / 2);
    else if (s_vAlign == 2)
        y -= static_cast<float>(int64_t{n} * separation);
    for (const TextLine* line = lines.list.head; line != nullptr; line = line->next) {
        if (line->text[0] != 0) {
            lines.font->DrawTextColor(x + LineOffset(*lines.font, line->text), y, line->text, c1, c2, c3, c4,
                                      alpha);
        }
        y += static_cast<float>(separation);
    }
}

namespace {

// Shared body of both transformed calls. A null colours pointer selects the draw state's colour
// and alpha, and the alpha argument is then ignored.
void DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xScale,
                     float yScale, float angle, const uint32_t* colours, float alpha) {
    const TextLines lines(text, wrapWidth);
    CFontKV* font = lines.font;
    const float r = angle * 3.1415927f / 180.0f, s = std::sin(r), c = std::cos(r);
    if (separation < 0) separation = font->GetHeight();
    // The step from one line to the next, turned with the text. At angle 90 the sine is 1 and the
    // cosine about 0, so the next line lies separation * yScale to the right, while the alignment
    // offset g acts along y.
    const float dy = c * yScale * static_cast<float>(separation),
                dx = s * yScale * static_cast<float>(separation);
    const auto n = static_cast<float>(lines.list.count);
    if (s_vAlign == 1) {
        y -= n * dy * 0.5f;
        x -= n * dx * 0.5f;
    } else if (s_vAlign == 2) {
        y -= n * dy;
        x -= n * dx;
    }
    const float glyphXScale = xScale * font->xScale, glyphYScale = yScale * font->yScale;
    for (const TextLine* line = lines.list.head; line != nullptr; line = line->next) {
        if (line->text[0] != 0) {
            float g = 0;
            if (s_hAlign != 0) {
                const auto w = static_cast<float>(font->GetWidth(line->text, 0.0f));
                g = s_hAlign == 1 ? -(w * xScale * 0.5f) : -(w * xScale);
            }
            if (colours == nullptr)
                font->DrawTextTransformed(x + g * c, y - g * s, line->text, glyphXScale, glyphYScale, angle,
                                          GR_Draw_GetColour() & 0xFFFFFF, GR_Draw_GetAlpha());
            else
                font->DrawTextTransformedColor(x + g * c, y - g * s, line->text, glyphXScale, glyphYScale,
                                               angle, colours[0], colours[1], colours[2], colours[3], alpha);
        }
        y += dy;
        x += dx;
    }
}

} // namespace

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                             float xScale, float yScale, float angle) {
    const TimingMarkerScope marker(kTimingText, "Text");
    DrawTransformed(x, y, text, separation, wrapWidth, xScale, yScale, angle, nullptr, 0.0f);
}

void GR_Text_DrawTransformedColor(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                  float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha) {
    const uint32_t colours[4] = {c1, c2, c3, c4};
    DrawTransformed(x, y, text, separation, wrapWidth, xScale, yScale, angle, colours, alpha);
}

int32_t GR_Text_StringWidth(const char* text, int32_t, int32_t wrapWidth) {
    const TextLines lines(text, wrapWidth);
    int32_t widest = 0;
    for (const TextLine* line = lines.list.head; line != nullptr; line = line->next)
        widest = std::max(widest, lines.font->GetWidth(line->text, 0.0f));
    return widest;
}

int32_t GR_Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth) {
    const TextLines lines(text, wrapWidth);
    const int32_t h = lines.font->GetHeight();
    // A separation of 0 is kept, and the result is then one line height for any number of lines.
    // With h 20, separation 25 and 3 lines it is 20 + 2 * 25 = 70.
    if (separation < 0) separation = h;
    if (lines.list.count < 1) return 0;
    // Held within 32 bits: a large separation times many lines would leave them.
    const int64_t height = h + int64_t{separation} * (lines.list.count - 1);
    return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

void GR_Text_Reset() {
    // Set directly, not through GR_Text_SetFont, which would build the default font for an index
    // that names none: GR_Text_Free calls this just after deleting that font.
    s_font = -1;
    s_hAlign = s_vAlign = 0;
    GR_Draw_SetColour(g_LoadedGame.drawColourSet ? g_LoadedGame.drawColour : 0);
    GR_Draw_SetAlpha(1.0f);
}

void GR_Text_Free() {
    // A slot attached to the image owns it from then on: unloading the slot frees the image.
    if (s_debugFontSlot >= 0)
        GR_Texture_Unload(s_debugFontSlot);
    else if (s_debugFontImage != nullptr)
        GR_Surface_FreeChecked(s_debugFontImage);
    // Both must be forgotten whichever branch freed the image, or GR_Text_DebugFontImage would
    // hand out the freed texture and a new default font would use the unloaded slot.
    s_debugFontImage = nullptr;
    s_debugFontSlot = -1;
    delete s_defaultFont;
    s_defaultFont = nullptr;
    s_defaultFontMade = false;
    GR_Text_Reset();
}
