// CSkeletonSprite: the skeleton data of one skeleton sprite, kept as skeleton-kit objects: the JSON
// reader (over the atlas), the skeleton data, the atlas and, once a draw met a clipping attachment,
// the clipper. Built from the skeleton block of a sprite record or from ".json" and ".atlas" files;
// freed with its sprite, after every record and skin object built on the data has let go of it. Main
// thread only.
//
// Atlas pages carry a SkeletonPageTexture: the page draws from its entry's texture page when it has an
// entry, else from its texture id. Pages of a data-file load take the sprite's frame entries in order
// (pages beyond them reuse the last); pages of a file load get a texture made from their PNG file,
// which is unloaded when the record is freed.
#pragma once

#include "platform/skeleton/skeleton_json.h"

#include <cstdint>

class CSprite;
struct TexturePageEntry;
struct SkClipper;
struct SkeletonSource;

struct SkeletonPageTexture {
    TexturePageEntry* entry = nullptr;
    int32_t textureId = -1;
    uint8_t custom = 0; // borrowed from another sprite: never unloaded here
};

// The texture id a page draws from: its entry's texture page, else its texture id; -1 without one.
int32_t SkeletonPage_TextureId(const SkAtlasPage* page);

struct CSkeletonSprite {
    SkSkeletonJson* json = nullptr;
    SkSkeletonData* data = nullptr;
    SkAtlas* atlas = nullptr;
    SkClipper* clipper = nullptr;
    uint8_t premultiplied = 0;
    // The next record retired after this one, while it waits for the frame's end (skeleton_hooks.cpp).
    CSkeletonSprite* nextRetired = nullptr;

    // A record from files: the path is split into folder and name (the text after the last separator up
    // to its last '.'), then name.atlas and name.json are read from the folder. The caller frees the
    // record when it is not valid.
    static CSkeletonSprite* CreateFromFile(const char* path);
    [[nodiscard]] bool LoadFiles(const char* name, const char* folder);
    // From a skeleton block of version 0 or 1 (one page of the given size), or 2 and 3 (N pages whose
    // sizes come from the page records and whose textures from the frame entries). The texts are
    // unscrambled in a copy.
    static CSkeletonSprite* CreateFromBlock(const SkeletonSource& source);
    static void Free(CSkeletonSprite* record);
    bool IsValid() const { return json != nullptr && data != nullptr && atlas != nullptr; }
    // The texture id of page n (a page past the last gives the first page's); -1 without one.
    int32_t GetTexture(int32_t page) const;
    int32_t GetPageCount() const;
    bool IsPremultiplied() const { return premultiplied != 0; }
};

// Splits a path at its last separator ('/' or '\'): folder keeps the separator, name runs to the last
// '.' after it (or the end). False without a separator.
bool SkeletonSprite_SplitPath(const char* path, SkString* folder, SkString* name);

// Atlases through the kit with their page textures released when the kit disposes them (an atlas the
// kit refuses while reading is disposed at once).
[[nodiscard]] SkAtlas* SkeletonSprite_CreateAtlas(const char* text, int32_t length, const char* folder, SkString* error);
void SkeletonSprite_DisposeAtlas(SkAtlas* atlas);

// The kit's page-texture hooks (installed by Skeleton_InstallHooks).
void SkeletonKit_CreateTexture(SkAtlasPage* page, const char* path);
void SkeletonKit_DisposeTexture(SkAtlasPage* page);
// The last reader error of a load ("" when none).
const char* SkeletonSprite_LastError();
