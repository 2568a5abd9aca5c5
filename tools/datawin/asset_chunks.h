// Writers of the language table ("LANG") and the asset tags ("TAGS").
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct LanguageInfo {
    std::string name;
    std::string region;
    std::vector<std::string> texts; // one per entry name
};

void DataWin_WriteLanguages(CDataWinWriter& w, const std::vector<std::string>& entryNames,
                            const std::vector<LanguageInfo>& languages);

struct TaggedAsset {
    int32_t key; // asset type in the top 8 bits, index below
    std::vector<std::string> tags;
};

// Every tag of the assets must be in tags, so that their string fields share one text.
void DataWin_WriteTags(CDataWinWriter& w, const std::vector<std::string>& tags,
                       const std::vector<TaggedAsset>& assets, uint32_t version = 1);
