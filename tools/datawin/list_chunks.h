// Writers of the chunks that are plain lists: the global initialisation scripts ("GLOB"), the
// game-end scripts ("KVEN"), the scripts ("SCPT"), the feature names ("FEAT") and the texture-page
// entries ("TPAG").
#pragma once

#include "datawin/writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A u32 count, then the 32-bit code ids (tag "GLOB" or "KVEN").
void DataWin_WriteCodeIds(CDataWinWriter& w, const char* tag, const std::vector<int32_t>& ids);

struct ScriptInfo {
    std::string name; // empty: an empty slot
    int32_t codeIndex = 0;
};

// "SCPT": a list of script records {name, code index}.
void DataWin_WriteScripts(CDataWinWriter& w, const std::vector<ScriptInfo>& scripts);

// A list of names; an empty name leaves an empty slot.
void DataWin_WriteFeatures(CDataWinWriter& w, const std::vector<std::string>& names);

// Eleven 16-bit fields: source position and size, target offset and size, bounding size, texture page.
using TexturePageEntryInfo = std::array<uint16_t, 11>;

// A list of texture-page entries; answers the offset of each entry.
std::vector<uint32_t> DataWin_WriteTexturePageEntries(CDataWinWriter& w,
                                                      const std::vector<TexturePageEntryInfo>& entries);
