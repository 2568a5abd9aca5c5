/*
 * Writes code entries and their instruction words in one of two layouts and returns where each
 * entry's code begins. In the newer one all code comes first and the entries point back to it; in
 * the older one each entry carries its own.
 */
#include "datawin/code_chunk.h"

namespace {

void Words(CDataWinWriter& w, const std::vector<uint32_t>& words) {
    for (uint32_t word : words)
        w.U32(word);
}

} // namespace

std::vector<uint32_t> DataWin_WriteCode(CDataWinWriter& w, const std::vector<CodeEntryInfo>& entries,
                                        uint8_t bytecodeVersion) {
    w.BeginChunk("CODE");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(entries.size()));
    const bool newer = bytecodeVersion >= 15;
    std::vector<uint32_t> codeStarts;
    if (newer) {
        for (const CodeEntryInfo& entry : entries) {
            codeStarts.push_back(w.Pos());
            Words(w, entry.words);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntryInfo& entry = entries[i];
        w.EntryHere(list);
        w.String(entry.name.empty() ? nullptr : entry.name.c_str());
        w.U32(static_cast<uint32_t>(4 * entry.words.size()));
        if (newer) {
            w.U16(entry.localsCount);
            w.U16(entry.argumentWord);
            // Measured from this field's own position, so it is negative: code at 100 and the
            // field at 160 give -60. The code must be written already, as its start is needed
            // here.
            w.I32(static_cast<int32_t>(static_cast<int64_t>(codeStarts[i]) - w.Pos()));
            w.U32(entry.entryPosition);
        } else {
            codeStarts.push_back(w.Pos());
            Words(w, entry.words);
        }
    }
    w.EndChunk();
    return codeStarts;
}
