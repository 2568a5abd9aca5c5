/*
 * Packs two texts and a page table into the fields of a sprite record, for the sprite writer to
 * emit later. Fields outside the block keep their values.
 */
#include "datawin/skeleton_block.h"

#include "sprite/skeleton/skeleton_text.h"

namespace {

void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
    // Low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

} // namespace

void DataWin_SetSkeletonBlock(SpriteRecordInfo& info, uint32_t version, const std::string& json,
                              const std::string& atlas, const std::vector<SkeletonPageRecord>& pages) {
    info.versioned = true;
    info.kind = 2;
    info.skeletonVersion = version;
    // Copies, because scrambling works in place and the arguments are const.
    std::vector<uint8_t> jsonBytes(json.begin(), json.end()), atlasBytes(atlas.begin(), atlas.end());
    SkeletonText_Scramble(jsonBytes.data(), jsonBytes.size());
    SkeletonText_Scramble(atlasBytes.data(), atlasBytes.size());
    info.bodyData = jsonBytes;
    info.bodyData.insert(info.bodyData.end(), atlasBytes.begin(), atlasBytes.end());
    // Marks where the JSON ends in the joined bytes; the writer derives the atlas length from it.
    info.skeletonTextLength = static_cast<uint32_t>(jsonBytes.size());
    info.skeletonPages.clear();
    info.skeletonWords.clear();
    if (version <= 1) {
        const SkeletonPageRecord page = pages.empty() ? SkeletonPageRecord{} : pages.front();
        // The word comes first here but last in the page records below. Without pages, three zeros
        // are written.
        info.skeletonWords = {page.word, page.width, page.height};
        return;
    }
    info.skeletonWords = {static_cast<uint32_t>(pages.size())};
    for (const SkeletonPageRecord& page : pages) {
        AppendWord(info.skeletonPages, page.width);
        AppendWord(info.skeletonPages, page.height);
        AppendWord(info.skeletonPages, page.word);
    }
}
