// Skeleton records for the sprite tests, built from the kit fixture's texts as the data-file loader
// builds them (texts scrambled as the data file stores them).
#pragma once

#include "platform/skeleton/skeleton_kit_fixture.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/skeleton/skeleton_text.h"
#include "sprite/sprite_hooks.h"

#include <string>
#include <vector>

struct SkeletonBlock {
    std::vector<uint8_t> json, atlas, pages;
    std::vector<TexturePageEntry*> frames;
    SkeletonSource source;

    SkeletonBlock(const std::string& jsonText, const std::string& atlasText, std::vector<TexturePageEntry*> entries,
                  const std::vector<std::array<uint32_t, 3>>& pageRecords, uint32_t version = 3)
        : json(jsonText.begin(), jsonText.end()), atlas(atlasText.begin(), atlasText.end()), frames(std::move(entries)) {
        SkeletonText_Scramble(json.data(), json.size());
        SkeletonText_Scramble(atlas.data(), atlas.size());
        for (const auto& record : pageRecords)
            for (uint32_t word : record)
                for (int i = 0; i < 4; ++i)
                    pages.push_back(static_cast<uint8_t>(word >> (8 * i)));
        source.version = version;
        source.skeletonText = json.data();
        source.skeletonLength = static_cast<uint32_t>(json.size());
        source.atlasText = atlas.data();
        source.atlasLength = static_cast<uint32_t>(atlas.size());
        source.frames = frames.data();
        source.frameCount = static_cast<int32_t>(frames.size());
        source.pageRecords = pages.data();
        source.pageRecordCount = static_cast<uint32_t>(pageRecords.size());
        source.words[0] = source.pageRecordCount;
    }

    CSkeletonSprite* Build() const { return CSkeletonSprite::CreateFromBlock(source); }
};

// The kit fixture's skeleton as a record whose one page draws from the entry.
inline CSkeletonSprite* KitSkeletonSprite(TexturePageEntry* entry, const std::string& json = KitSkeletonJson()) {
    Skeleton_InstallSpriteHooks();
    SkeletonBlock block(json, KitAtlasText(), {entry}, {{64, 64, 0}});
    return block.Build();
}
