// Font tests: fonts built in the test from glyph lists on a white texture, the font table and the text
// state emptied around each test.
#pragma once

#include "base/memory/memory_manager.h"
#include "gfx/texture/texture.h"
#include "sprite/font/font.h"
#include "sprite/font/font_table.h"
#include "sprite/font/text.h"

#include <cstring>
#include <vector>

struct GlyphSpec {
    uint16_t code;
    int16_t x, y, w, h, advance, offset;
    std::vector<FontKerning> kerning = {};
};

// A white 64 x 64 texture (alpha 255); its id.
inline int32_t WhiteFontTexture() {
    const std::vector<uint8_t> alpha(64 * 64, 255);
    return GR_Texture_CreateFromPixels(64, 64, alpha.data());
}

// A font of the glyphs (in code order) drawing from the texture, which it frees; line height the largest h.
inline CFontKV* MakeFont(const std::vector<GlyphSpec>& specs, int32_t textureId) {
    auto* font = new CFontKV();
    size_t records = 0;
    for (const GlyphSpec& spec : specs)
        records += sizeof(FontGlyph) + sizeof(FontKerning) * spec.kerning.size();
    const size_t pointers = sizeof(FontGlyph*) * specs.size();
    font->glyphBlock = MemoryManager_Alloc(pointers + records, __FILE__, __LINE__, true);
    font->glyphs = static_cast<FontGlyph**>(font->glyphBlock);
    uint8_t* at = static_cast<uint8_t*>(font->glyphBlock) + pointers;
    for (size_t i = 0; i < specs.size(); ++i) {
        const GlyphSpec& s = specs[i];
        auto* glyph = reinterpret_cast<FontGlyph*>(at);
        *glyph = FontGlyph{s.code, s.x,       s.y,      s.w,
                           s.h,    s.advance, s.offset, static_cast<int16_t>(s.kerning.size())};
        if (!s.kerning.empty())
            std::memcpy(glyph->Kerning(), s.kerning.data(), sizeof(FontKerning) * s.kerning.size());
        font->glyphs[i] = glyph;
        at += sizeof(FontGlyph) + sizeof(FontKerning) * s.kerning.size();
        if (s.h > font->lineHeight) font->lineHeight = s.h;
    }
    font->glyphCount = static_cast<int32_t>(specs.size());
    font->texture = textureId;
    return font;
}

// Code points of an ASCII text, ended by 0.
inline std::vector<uint32_t> Codes(const char* text) {
    std::vector<uint32_t> codes(text, text + std::strlen(text));
    codes.push_back(0);
    return codes;
}

// The font table and the text state as at start.
inline void FontWorld_Reset() {
    Font_Free();
    GR_Text_Free();
    GR_Texture_FreeAll();
}
