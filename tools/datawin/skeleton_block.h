// The skeleton block of a sprite record: a skeleton sprite's JSON and atlas texts, stored scrambled,
// and its pages (versions 2 and 3: one record of width, height and a further word per page; versions 0
// and 1: one page whose size and first word go into the block's words).
#pragma once

#include "datawin/sprite_chunk.h"

#include <cstdint>
#include <string>
#include <vector>

struct SkeletonPageRecord {
    uint32_t width = 0, height = 0, word = 0;
};

// Makes info a versioned skeleton sprite record (kind 2) of that block version with the texts and
// pages; its frames (one entry per page for versions 2 and 3) stay the caller's.
void DataWin_SetSkeletonBlock(SpriteRecordInfo& info, uint32_t version, const std::string& json,
                              const std::string& atlas, const std::vector<SkeletonPageRecord>& pages);
