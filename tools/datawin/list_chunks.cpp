/*
 * Writes simple chunks from vectors in two forms. Code ids and feature names follow their count
 * directly, while scripts and texture-page entries are records reached through a list of offsets.
 * Texture-page entries have to be written before the fonts that use them, since
 * FontRecordInfo::entry takes such an offset.
 */
#include "datawin/list_chunks.h"

void DataWin_WriteCodeIds(CDataWinWriter& w, const char* tag, const std::vector<int32_t>& ids) {
    w.BeginChunk(tag);
    w.U32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids)
        w.I32(id);
    w.EndChunk();
}

void DataWin_WriteScripts(CDataWinWriter& w, const std::vector<ScriptInfo>& scripts) {
    w.BeginChunk("SCPT");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(scripts.size()));
    for (uint32_t i = 0; i < scripts.size(); ++i) {
        // Skipping leaves the slot unset while i moves on: with an empty name at 1, the script at
        // 2 still lands in slot 2.
        if (scripts[i].name.empty()) continue;
        w.SetEntry(list, i, w.Pos());
        w.String(scripts[i].name);
        w.I32(scripts[i].codeIndex);
    }
    w.EndChunk();
}

void DataWin_WriteFeatures(CDataWinWriter& w, const std::vector<std::string>& names) {
    w.BeginChunk("FEAT");
    w.U32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names)
        w.String(name.empty() ? nullptr : name.c_str());
    w.EndChunk();
}

std::vector<uint32_t> DataWin_WriteTexturePageEntries(CDataWinWriter& w,
                                                      const std::vector<TexturePageEntryInfo>& entries) {
    std::vector<uint32_t> offsets;
    w.BeginChunk("TPAG");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(entries.size()));
    for (const TexturePageEntryInfo& entry : entries) {
        w.EntryHere(list);
        // Taken before the fields are written, so it is the start of the 22-byte record.
        offsets.push_back(w.Pos());
        for (uint16_t field : entry)
            w.U16(field);
    }
    w.EndChunk();
    return offsets;
}
