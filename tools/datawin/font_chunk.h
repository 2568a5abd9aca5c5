// Writer of the font chunk ("FONT"): a list of font entries, each followed by its glyph records (16 bytes
// and the kerning pairs), in the layout of byte-code version 17 and later or the older one.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FontGlyphInfo {
    uint16_t code = 0;
    int16_t x = 0, y = 0, w = 0, h = 0, advance = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning; // (previous code point, amount)
};

struct FontRecordInfo {
    bool absent = false; // an empty slot (offset 0)
    std::string name = "fnt_test";
    std::string displayName = "Test Sans";
    float size = 12.0f; // written as an s32 in the older layout
    uint32_t bold = 0, italic = 0;
    uint32_t range = 32; // first in bits 0-15, charset 16-23, antialias + 1 24-31
    uint32_t last = 127;
    uint32_t entry = 0; // offset of the texture-page entry, 0 for none
    float xScale = 1.0f, yScale = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, spread = 0; // version 17 and later
    std::vector<FontGlyphInfo> glyphs;
    // Glyph-offset words written as given instead of the records' offsets (for refused entries).
    std::vector<uint32_t> glyphOffsets;
};

// "FONT": answers the offset of each entry (0 for an absent one).
std::vector<uint32_t> DataWin_WriteFonts(CDataWinWriter& w, const std::vector<FontRecordInfo>& fonts,
                                         bool newerLayout);
