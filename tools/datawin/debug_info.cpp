/*
 * Writes three chunks in a fixed order: the map from code to debug entries with the entries
 * themselves, then two that hold only a zero count. Entry bytes are copied unchanged, so they must
 * be encoded beforehand.
 */
#include "datawin/debug_info.h"

void DataWin_WriteDebugInfo(CDataWinWriter& w, const std::vector<uint32_t>& codeToEntry,
                            const std::vector<std::vector<uint8_t>>& entries) {
    w.BeginChunk("DBGI");
    w.U32(static_cast<uint32_t>(codeToEntry.size()));
    for (uint32_t entry : codeToEntry)
        w.U32(entry);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(entries.size()));
    for (const std::vector<uint8_t>& entry : entries) {
        w.EntryHere(list);
        w.Bytes(entry.data(), entry.size());
    }
    w.EndChunk();
    w.BeginChunk("SCPT");
    w.U32(0);
    w.EndChunk();
    w.BeginChunk("INST");
    w.U32(0);
    w.EndChunk();
}
