// The two built-in fonts: the debug font over its box table and the embedded default font from its record.
// Each keeps its glyphs in one block after the pointer table and owns the entry it draws through.
#include "base/memory/memory_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/compiled_code.h"
#include "sprite/font/font.h"

#include <cstring>

namespace {

// Null when its memory is refused.
TexturePageEntry* NewEntry(int32_t width, int32_t height, int32_t textureId) {
    auto* entry = static_cast<TexturePageEntry*>(
        MemoryManager_Alloc(sizeof(TexturePageEntry), __FILE__, __LINE__, true));
    if (entry == nullptr) return nullptr;
    const auto w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    *entry = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(textureId)};
    return entry;
}

} // namespace

void CFontKV::Abandon() {
    Clear();
    if (ownsEntry) MemoryManager_Free(entry);
    entry = nullptr;
    ownsEntry = false;
    entryWidth = entryHeight = 0;
    glyphCount = 0;
    first = last = 0;
}

bool CFontKV::CreateDefault(const uint8_t* boxes, int32_t firstCode, int32_t lastCode, int32_t textureId) {
    Clear();
    texelInset = 0.5f;
    antialias = 3;
    charset = 0;
    sdf = false;
    spread = g_FontDefaultSpread;
    name = VM_StrDup("debug");
    size = 10.0f;
    first = firstCode;
    last = lastCode;
    glyphCount = lastCode - firstCode + 1;
    const size_t pointers = sizeof(FontGlyph*) * static_cast<size_t>(glyphCount);
    glyphBlock = MemoryManager_Alloc(pointers + sizeof(FontGlyph) * static_cast<size_t>(glyphCount), __FILE__,
                                     __LINE__, true);
    entry = NewEntry(256, 128, textureId);
    ownsEntry = true;
    if (name == nullptr || glyphBlock == nullptr || entry == nullptr) {
        Abandon();
        return false;
    }
    entryWidth = 256;
    entryHeight = 128;
    glyphs = static_cast<FontGlyph**>(glyphBlock);
    auto* records = reinterpret_cast<FontGlyph*>(static_cast<uint8_t*>(glyphBlock) + pointers);
    for (int32_t i = 0; i < glyphCount; ++i) {
        const uint8_t* box = boxes + 4 * i;
        records[i] =
            FontGlyph{static_cast<uint16_t>(firstCode + i), box[0], box[1], box[2], box[3], box[2], 0, 0};
        glyphs[i] = &records[i];
    }
    SetLineHeightFromGlyphs();
    return true;
}

bool CFontKV::CreateFromEmbedded(const EmbeddedFontRecord& record) {
    Clear();
    auto* png = static_cast<uint8_t*>(MemoryManager_Alloc(record.pngSize, __FILE__, __LINE__, false));
    if (png == nullptr) {
        Abandon();
        return false;
    }
    std::memcpy(png, record.png, record.pngSize);
    const int32_t textureId = GR_Texture_CreateFromImageData(png, static_cast<int>(record.pngSize));
    const CTexture* info = GR_Texture_GetInfo(textureId);
    const int32_t w = info != nullptr ? info->width : 0, h = info != nullptr ? info->height : 0;
    if (textureId < 0) MemoryManager_Free(png);
    entry = NewEntry(w, h, textureId);
    ownsEntry = true;
    entryWidth = w;
    entryHeight = h;

    size = record.size;
    bold = record.bold;
    italic = record.italic;
    first = static_cast<int32_t>(record.range & 0xFFFF);
    if (((record.range >> 16) & 0xFF) != 0) charset = static_cast<int32_t>((record.range >> 16) & 0xFF);
    if ((record.range >> 24) != 0) antialias = static_cast<int32_t>(record.range >> 24) - 1;
    last = record.last;
    xScale = record.xScale;
    yScale = record.yScale;

    // The records and their pairs are copied as they are, each after the one before.
    size_t recordBytes = 0;
    for (int32_t i = 0; i < record.glyphCount; ++i) {
        FontGlyph glyph;
        std::memcpy(&glyph, record.glyphs + recordBytes, sizeof glyph);
        recordBytes += sizeof(FontGlyph) + sizeof(FontKerning) * static_cast<size_t>(glyph.kerningCount);
    }
    glyphCount = record.glyphCount;
    const size_t pointers = sizeof(FontGlyph*) * static_cast<size_t>(glyphCount);
    glyphBlock = MemoryManager_Alloc(pointers + recordBytes, __FILE__, __LINE__, true);
    name = VM_StrDup(record.name);
    if (entry == nullptr || glyphBlock == nullptr || name == nullptr) {
        if (textureId >= 0) GR_Texture_Unload(textureId);
        Abandon();
        return false;
    }
    glyphs = static_cast<FontGlyph**>(glyphBlock);
    uint8_t* records = static_cast<uint8_t*>(glyphBlock) + pointers;
    std::memcpy(records, record.glyphs, recordBytes);
    size_t at = 0;
    for (int32_t i = 0; i < glyphCount; ++i) {
        glyphs[i] = reinterpret_cast<FontGlyph*>(records + at);
        at += sizeof(FontGlyph) + sizeof(FontKerning) * static_cast<size_t>(glyphs[i]->kerningCount);
    }
    SetLineHeightFromGlyphs();
    return true;
}
