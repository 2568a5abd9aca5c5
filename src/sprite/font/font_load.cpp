// Font entries of the font chunk. Version 17 and later: asset name, display name, size (f32, its absolute
// value kept), bold, italic, range word, last, entry offset, x and y scale, ascender offset, ascender,
// spread, glyph count and glyph offsets. Older entries have an s32 size and no ascender offset, ascender
// or spread: the glyph count sits at 40.
#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/compiled_code.h"
#include "sprite/font/font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kAscenderVersion = 17;

// True when [offset, offset + length) lies inside the chunk; a fault naming what otherwise.
bool InChunk(const CDataReader& body, uint32_t offset, uint64_t length, const char* what) {
    if (offset >= body.Begin() && offset <= body.End() && body.End() - offset >= length) return true;
    body.Image().SetFault("%s at %u lies outside the font chunk (%u..%u)", what, offset, body.Begin(),
                          body.End());
    return false;
}

// The glyph record at offset when it and its kerning pairs lie inside the chunk.
FontGlyph* GlyphAt(const CDataReader& body, uint32_t offset) {
    if (!InChunk(body, offset, sizeof(FontGlyph), "a glyph record")) return nullptr;
    auto* glyph = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(body.Image().Bytes()) + offset);
    if (glyph->kerningCount < 0) {
        body.Image().SetFault("the glyph at %u has a negative kerning count", offset);
        return nullptr;
    }
    if (!InChunk(body, offset, sizeof(FontGlyph) + uint64_t{sizeof(FontKerning)} * glyph->kerningCount,
                 "a glyph's kerning list"))
        return nullptr;
    return glyph;
}

} // namespace

bool CFontKV::LoadFromChunk(CDataReader& body, uint32_t offset, int32_t bytecodeVersion) {
    Clear();
    CDataImage& image = body.Image();
    const bool newer = bytecodeVersion >= kAscenderVersion;
    const uint32_t headerSize = newer ? 56 : 44;
    if (!InChunk(body, offset, headerSize, "a font entry")) return false;
    CDataReader record = image.Range(offset, body.End());
    record.Skip(4); // the asset name belongs to the font table
    const char* displayName = record.String();
    if (newer) {
        size = std::fabs(record.F32());
    } else {
        size = static_cast<float>(record.I32());
    }
    bold = record.U32() != 0;
    italic = record.U32() != 0;
    const uint32_t range = record.U32();
    first = static_cast<int32_t>(range & 0xFFFF);
    if (((range >> 16) & 0xFF) != 0) charset = static_cast<int32_t>((range >> 16) & 0xFF);
    if ((range >> 24) != 0) antialias = static_cast<int32_t>(range >> 24) - 1;
    last = record.I32();
    const uint32_t entryOffset = record.U32();
    xScale = record.F32();
    yScale = record.F32();
    if (newer) {
        ascenderOffset = record.I32();
        ascender = record.I32();
        spread = record.I32();
        sdf = spread > 0;
    }
    const uint32_t count = record.Count(4);
    if (image.Failed()) return false;

    entry = nullptr;
    entryWidth = entryHeight = 0;
    if (entryOffset != 0) {
        if (!image.Check(entryOffset, sizeof(TexturePageEntry), "a font's texture-page entry")) return false;
        entry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image.Bytes()) + entryOffset);
        entryWidth = entry->width;
        entryHeight = entry->height;
    }

    // Empty glyph slots are left out, so the lookup never meets a hole.
    glyphs = static_cast<FontGlyph**>(
        MemoryManager_Alloc(sizeof(FontGlyph*) * (count + 1), __FILE__, __LINE__, true));
    glyphCount = 0;
    if (glyphs == nullptr) {
        image.SetFault("no memory for a font's %u glyphs", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t glyphOffset = record.U32();
        if (glyphOffset == 0) continue;
        FontGlyph* glyph = GlyphAt(body, glyphOffset);
        if (glyph == nullptr) return false;
        glyphs[glyphCount++] = glyph;
    }
    if (image.Failed()) return false;
    bool ordered = true;
    for (int32_t i = 1; i < glyphCount && ordered; ++i)
        ordered = glyphs[i - 1]->code <= glyphs[i]->code;
    if (!ordered)
        std::qsort(glyphs, static_cast<size_t>(glyphCount), sizeof(FontGlyph*), Font_CompareGlyphCodes);
    name = VM_StrDup(displayName);
    if (name == nullptr && displayName != nullptr) {
        image.SetFault("no memory for a font's display name");
        return false;
    }
    SetLineHeightFromGlyphs();
    return true;
}
