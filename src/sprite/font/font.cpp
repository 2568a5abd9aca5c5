/*
 * Finds a font's glyphs, measures text with them and frees what the font holds. Lookups are binary
 * searches, so the glyph array must be in ascending code order, the order Font_CompareGlyphCodes
 * gives. The width methods reach glyphs through FindGlyph, which for fonts with a slot table also
 * caches the glyph and stamps it with the current frame; measuring text therefore changes the
 * cache. Clear returns a font to its defaults, and the destructor builds on it.
 */
#include "sprite/font/font.h"

#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/font/font_freetype.h"

#include <cmath>

// Copied by the constructor, so a change reaches only fonts made afterwards.
int32_t g_FontDefaultSpread = 8;

namespace {

// Looked up in place of a code point the font lacks.
constexpr int32_t kMissingGlyph = 0x25AF;

} // namespace

int32_t Font_CurrentFrame() {
    return static_cast<int32_t>(GR_Batch_State().frame);
}

CFontKV::CFontKV() : spread(g_FontDefaultSpread) {}

CFontKV::~CFontKV() {
    Clear();
    GlyphCacheReset();
    if (ownsEntry && entry != nullptr) {
        // The entry is forgotten before its memory is freed, so the page code isn't left with a
        // dangling pointer. An entry the font doesn't own is left untouched.
        TexturePageEntry_Forget(entry);
        MemoryManager_Free(entry);
    }
}

void CFontKV::Clear() {
    MemoryManager_Free(name);
    name = nullptr;
    MemoryManager_Free(fileData);
    fileData = nullptr;
    fileSize = 0;
    // With a face, each glyph is an allocation of its own and must be freed before the pointer
    // array that leads to it.
    if (cache.face != nullptr) {
        FontFreeType_DoneFace(cache.face);
        cache.face = nullptr;
        for (int32_t i = 0; i < glyphCount; ++i)
            MemoryManager_Free(glyphs[i]);
    }
    // When there is a block, freeing it takes the place of freeing the pointer array; doing both
    // is never right here.
    if (glyphBlock != nullptr) {
        MemoryManager_Free(glyphBlock);
        glyphBlock = nullptr;
    } else {
        MemoryManager_Free(glyphs);
    }
    glyphs = nullptr;
    MemoryManager_Free(slotTable);
    slotTable = nullptr;
    FreeTexture();
    xScale = yScale = 1.0f;
    texelInset = 0.0f;
    size = 12.0f;
    ascenderOffset = ascender = 0;
    bold = italic = false;
    first = 32;
    last = 128;
    valid = true;
    sprite = -1;
    lineHeight = 0;
}

void CFontKV::FreeTexture() {
    if (texture >= 0) GR_Texture_Unload(texture);
    // The cache may be using this same texture and must drop it too. The comparison needs the old
    // id, so texture is reset last.
    if (cache.textureId == texture) {
        cache.textureId = -1;
        cache.texture = nullptr;
    }
    texture = -1;
}

int32_t CFontKV::FindGlyphIndex(int32_t codePoint) const {
    // With no glyphs hi starts at -1 and the loop never runs. For codes 32, 65 and 97, a search
    // for 97 tries index 1, moves lo to 2 and answers 2.
    int32_t lo = 0, hi = glyphCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t code = glyphs[mid]->code;
        if (codePoint == code) return mid;
        if (codePoint < code)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

FontGlyph* CFontKV::FindGlyph(int32_t codePoint, const GlyphCacheSlot** slot) {
    if (slot != nullptr) *slot = nullptr;
    const int32_t index = FindGlyphIndex(codePoint);
    if (index < 0) return codePoint == kMissingGlyph ? nullptr : FindGlyph(kMissingGlyph, slot);
    FontGlyph* glyph = glyphs[index];
    if (slotTable != nullptr) {
        const int32_t frame = Font_CurrentFrame();
        // A position of -1, -1 marks a glyph that is not in the cache. CacheGlyph may answer null,
        // hence the test that follows.
        if (glyph->x == -1 && glyph->y == -1) slotTable[index] = CacheGlyph(glyph, frame, antialias != 0);
        if (slotTable[index] != nullptr) {
            slotTable[index]->lastUsed = frame;
            // A slot can have passed to another glyph, so it is handed out only while it still
            // holds this one; otherwise the caller keeps null.
            if (slot != nullptr && slotTable[index]->glyph == glyph) *slot = slotTable[index];
        }
    }
    return glyph;
}

FontKerning* CFontKV::FindKerning(int32_t previous, FontGlyph* glyph) {
    FontKerning* pairs = glyph->Kerning();
    int32_t lo = 0, hi = glyph->kerningCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // The code is narrowed to signed 16 bits, so 40000 is searched for as -25536, and the
        // pairs must be sorted in that signed order.
        const int32_t code = static_cast<int16_t>(previous);
        if (code == pairs[mid].previous) return &pairs[mid];
        if (code < pairs[mid].previous)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int32_t CFontKV::GetAdvance(int32_t codePoint) {
    const FontGlyph* glyph = FindGlyph(codePoint);
    return glyph != nullptr ? glyph->advance : 0;
}

int32_t CFontKV::GetHeight() const {
    return Math_DoubleToInt32(static_cast<float>(lineHeight) * yScale);
}

int32_t CFontKV::GetWidth(const uint32_t* text, float spacing) {
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (const uint32_t* c = text; *c != 0; ++c) {
        // Each step is truncated as it is taken; sums beyond 32 bits (or NaN) are held by the conversion.
        width = Math_DoubleToInt32(static_cast<float>(width) +
                                   static_cast<float>(GetAdvance(static_cast<int32_t>(*c))) * xScale);
        // Spacing goes between characters, not after the last. With advances of 7, xScale 1.5 and
        // spacing 1, two characters run 10, 11, 21, while GetWidthSpaced keeps the fractions and
        // gives 22.
        if (c[1] != 0) width = Math_DoubleToInt32(static_cast<float>(width) + spacing);
    }
    return width;
}

float CFontKV::GetWidthSpaced(const uint32_t* text, int32_t count, float spacing) {
    if (text == nullptr || count < 1) return 0.0f;
    float width = 0.0f;
    for (int32_t i = 0; i < count && text[i] != 0; ++i) {
        width += static_cast<float>(GetAdvance(static_cast<int32_t>(text[i]))) * xScale;
        // The count is tested first, so text is never read past count characters and need not end
        // in zero.
        if (i + 1 < count && text[i + 1] != 0) width += spacing;
    }
    return width;
}

int64_t CFontKV::GetTextureId() const {
    // With an entry this is the id the entry is registered under, whereas ImageTextureId gives the
    // texture the entry lies on.
    return entry != nullptr ? TexturePageEntry_Register(entry) : texture;
}

int32_t CFontKV::ImageTextureId() const {
    return entry != nullptr ? entry->texture : texture;
}

void CFontKV::SetLineHeightFromGlyphs() {
    lineHeight = 0;
    for (int32_t i = 0; i < glyphCount; ++i)
        if (glyphs[i] != nullptr && glyphs[i]->h > lineHeight) lineHeight = glyphs[i]->h;
}

int Font_CompareGlyphCodes(const void* a, const void* b) {
    // The array holds pointers, so a and b point to glyph pointers and need one more dereference.
    const FontGlyph* left = *static_cast<FontGlyph* const*>(a);
    const FontGlyph* right = *static_cast<FontGlyph* const*>(b);
    return static_cast<int>(left->code) - static_cast<int>(right->code);
}

int32_t UTF32_Length(const uint32_t* text) {
    int32_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    return length;
}
