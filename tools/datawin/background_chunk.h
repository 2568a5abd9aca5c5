// Writer of the backgrounds chunk ("BGND"): backgrounds and tile sets.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct BackgroundInfo {
    bool present = true; // false leaves the index empty (offset 0)
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    uint32_t pageEntry =
        0;               // absolute offset of a texture-page entry (DataWin_WriteTexturePageEntries); 0 none
    int32_t version = 2; // the tile set follows from 2
    int32_t tileWidth = 16, tileHeight = 16;
    int32_t tileHSeparator = 0, tileVSeparator = 0;
    int32_t tileColumns = 1;
    int32_t frameCount = 1;
    int32_t tileCount = 1;
    int64_t frameLength = 0; // microseconds
    // Written as they stand after the counts (tileCount x frameCount of them in a well-formed record).
    std::vector<uint32_t> frames = {0};
};

void DataWin_WriteBackgrounds(CDataWinWriter& w, const std::vector<BackgroundInfo>& backgrounds);
