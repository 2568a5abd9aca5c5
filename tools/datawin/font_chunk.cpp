/*
 * Writes the fonts as a list of offsets whose slots are filled in while the records follow.
 * DataWin_WriteFonts opens the chunk, reserves a slot for each font and hands the present ones to
 * WriteRecord, which writes the settings and then the font's own nested glyph list. A font's
 * texture-page entry is stored as an offset, so that offset has to be known by then.
 */
#include "datawin/font_chunk.h"

namespace {

uint32_t WriteRecord(CDataWinWriter& w, const FontRecordInfo& info, bool newerLayout) {
    const uint32_t start = w.Pos();
    w.String(info.name);
    w.String(info.displayName);
    // The older layout cuts the fraction off: 12.75 is written as 12.
    if (newerLayout)
        w.F32(info.size);
    else
        w.I32(static_cast<int32_t>(info.size));
    w.U32(info.bold);
    w.U32(info.italic);
    w.U32(info.range);
    w.U32(info.last);
    w.U32(info.entry);
    w.F32(info.xScale);
    w.F32(info.yScale);
    if (newerLayout) {
        w.I32(info.ascenderOffset);
        w.I32(info.ascender);
        w.I32(info.spread);
    }
    // Given offsets replace the whole glyph list: their count and words go out as they are, and
    // info.glyphs is not written.
    if (!info.glyphOffsets.empty()) {
        w.U32(static_cast<uint32_t>(info.glyphOffsets.size()));
        for (uint32_t offset : info.glyphOffsets)
            w.U32(offset);
        return start;
    }
    CDataWinWriter::List glyphs = w.BeginList(static_cast<uint32_t>(info.glyphs.size()));
    for (const FontGlyphInfo& glyph : info.glyphs) {
        w.EntryHere(glyphs);
        w.U16(glyph.code);
        for (int16_t field : {glyph.x, glyph.y, glyph.w, glyph.h, glyph.advance, glyph.offset})
            w.U16(static_cast<uint16_t>(field));
        // The pairs follow the 16 fixed bytes at 4 bytes each, so a glyph with two pairs takes 24.
        w.U16(static_cast<uint16_t>(glyph.kerning.size()));
        for (const auto& [previous, amount] : glyph.kerning) {
            w.U16(static_cast<uint16_t>(previous));
            w.U16(static_cast<uint16_t>(amount));
        }
    }
    return start;
}

} // namespace

std::vector<uint32_t> DataWin_WriteFonts(CDataWinWriter& w, const std::vector<FontRecordInfo>& fonts,
                                         bool newerLayout) {
    std::vector<uint32_t> offsets;
    w.BeginChunk("FONT");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(fonts.size()));
    for (const FontRecordInfo& font : fonts) {
        // An absent font still uses up its slot and adds a 0 to the answer, so later fonts keep
        // their indices in both.
        if (font.absent) {
            offsets.push_back(0);
            ++list.next;
            continue;
        }
        w.EntryHere(list);
        offsets.push_back(WriteRecord(w, font, newerLayout));
    }
    w.EndChunk();
    return offsets;
}
