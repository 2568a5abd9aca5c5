/*
 * Writes backgrounds as a position list followed by records, whose tile set part is present only
 * from version 2.
 */
#include "datawin/background_chunk.h"

void DataWin_WriteBackgrounds(CDataWinWriter& w, const std::vector<BackgroundInfo>& backgrounds) {
    w.BeginChunk("BGND");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(backgrounds.size()));
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const BackgroundInfo& b = backgrounds[i];
        if (!b.present) continue;
        // The slot is chosen by index, so an absent background leaves a gap and the later ones
        // keep their numbers.
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        w.String(b.name);
        w.U32(b.transparent);
        w.U32(b.smooth);
        w.U32(b.preload);
        w.U32(b.pageEntry);
        w.I32(b.version);
        if (b.version < 2) continue;
        for (int32_t field : {b.tileWidth, b.tileHeight, b.tileHSeparator, b.tileVSeparator, b.tileColumns,
                              b.frameCount, b.tileCount, 0})
            w.I32(field);
        w.U64(static_cast<uint64_t>(b.frameLength));
        // No length precedes these words; a reader has to derive it from the tile and frame counts
        // written above.
        for (uint32_t frame : b.frames)
            w.U32(frame);
    }
    w.EndChunk();
}
