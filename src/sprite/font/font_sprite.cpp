// Sprite fonts: one glyph per code point of a map text, glyph j drawing frame j of the sprite (its index
// kept in w). A map without a space gets one added by the engine, as wide as the widest other glyph.
#include "base/memory/memory_manager.h"
#include "base/text/code_point.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/compiled_code.h"
#include "sprite/font/font.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Glyph fields are 16 bits: widths and separations beyond them are held at the ends.
int16_t ToInt16(float value) {
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

} // namespace

void CFontKV::CreateFromSprite(int32_t spriteIndex, const char* map, bool proportional, int32_t separation) {
    Clear();
    const CSprite* source = Sprite_Get(spriteIndex);
    if (source == nullptr || source->frames == nullptr || source->frameListCount < 1 ||
        source->frames[0] == nullptr) {
        valid = false;
        return;
    }
    name = VM_StrDup(source->name);
    if (name == nullptr && source->name != nullptr) {
        // No memory for the name (the memory manager reports it): the font is not made.
        valid = false;
        return;
    }
    sprite = spriteIndex;

    std::vector<uint16_t> codes;
    for (const char* cursor = map != nullptr ? map : ""; *cursor != '\0';)
        codes.push_back(static_cast<uint16_t>(CodePoint_FromUtf8(&cursor)));
    const int32_t frames = source->frameCount;
    const int32_t n = std::min(frames, static_cast<int32_t>(codes.size()));
    const bool addSpace = std::find(codes.begin(), codes.begin() + n, uint16_t{' '}) == codes.begin() + n;
    glyphCount = n + (addSpace ? 1 : 0);
    const size_t pointers = sizeof(FontGlyph*) * static_cast<size_t>(glyphCount);
    glyphBlock = MemoryManager_Alloc(pointers + sizeof(FontGlyph) * static_cast<size_t>(glyphCount), __FILE__,
                                     __LINE__, true);
    if (glyphBlock == nullptr) {
        // No memory (the memory manager reports it): the font is not made.
        glyphCount = 0;
        valid = false;
        return;
    }
    glyphs = static_cast<FontGlyph**>(glyphBlock);
    auto* records = reinterpret_cast<FontGlyph*>(static_cast<uint8_t*>(glyphBlock) + pointers);
    const bool vector = source->kind == SPRITE_VECTOR;
    int16_t widest = -999;
    for (int32_t j = 0; j < glyphCount; ++j) {
        const uint16_t code = j < n ? codes[static_cast<size_t>(j)] : uint16_t{' '};
        float left = 0.0f, right = static_cast<float>(source->width);
        if (j < frames && proportional) {
            if (vector) {
                const BitmapRect bounds = source->GetFrameOpaqueBounds(j);
                left = bounds.left;
                right = bounds.right;
            } else if (j < source->frameListCount && source->frames[j] != nullptr) {
                const TexturePageEntry* frame = source->frames[j];
                left = frame->xOffset;
                right = static_cast<float>(frame->xOffset + frame->targetWidth);
            }
        }
        FontGlyph& glyph = records[j];
        glyph = FontGlyph{code,
                          0,
                          0,
                          static_cast<int16_t>(j),
                          static_cast<int16_t>(source->height),
                          ToInt16(right - left + static_cast<float>(separation)),
                          ToInt16(-left),
                          0};
        if (j < n && code != ' ') widest = std::max(widest, glyph.advance);
        glyphs[j] = &glyph;
    }
    if (addSpace) records[n].advance = widest;
    std::qsort(glyphs, static_cast<size_t>(glyphCount), sizeof(FontGlyph*), Font_CompareGlyphCodes);
    SetLineHeightFromGlyphs();
    first = glyphCount > 0 ? glyphs[0]->code : 0;
    last = first + glyphCount;
}
