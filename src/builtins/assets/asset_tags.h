// Asset tags: short texts that the game's author attached to assets, read from the "TAGS" chunk and
// changed at run time.
//
// Tags are interned in one table keyed by text (exact bytes, case-sensitive), so a tag is compared by
// identity. Each tagged asset keeps a list of interned tags in a second table keyed by its asset key
// (type in the top 8 bits, the index's low 24 bits below). Texts from the chunk stay in the game
// data; texts added at run time are owned copies.
//
// TAGS: u32 version (1), u32 tag count T and T text offsets, u32 asset count A and A offsets of asset
// records {i32 asset key, i32 tag count K, K text offsets}.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>

struct AssetTagList {
    int32_t count;
    int32_t capacity;
    const char** tags; // interned
};

inline int32_t Asset_MakeKey(int32_t index, int32_t type) {
    return static_cast<int32_t>(static_cast<uint32_t>(type) << 24 |
                                (static_cast<uint32_t>(index) & 0xFFFFFFu));
}

// Empties both tables and frees what they own: the loader runs it before each walk.
void TagManager_Reset();

// Reads the chunk into new tables. A version other than 1 prints "unknown TAGS_VERSION:%d expected:%d\n"
// on the release console and answers false. Faults of the data, and memory refused for the tables, go to
// the image.
[[nodiscard]] bool TagManager_Load(CDataReader& body);
void TagManager_LoadChunk(CDataReader& body);

// Replaces each of the count texts by its interned form, packing the results from the start, and
// answers how many were written: a text not yet in the table is dropped, or with add copied and
// interned unless it is empty (or memory refuses its copy or entry).
int32_t TagManager_Intern(const char** texts, int32_t count, bool add);

// The functions below take the texts in place and intern them (the array is rewritten).

// True when at least one tag was newly added; false for a negative index.
bool TagManager_AddTags(int32_t index, int32_t type, const char** tags, int32_t count);
// With all: the asset has every tag; else it has any of them. No tag list answers false; no known
// tag answers all.
bool TagManager_HasTags(int32_t index, int32_t type, const char** tags, int32_t count, bool all);
// True when at least one tag was removed (the list's last tag moves into its place).
bool TagManager_RemoveTags(int32_t index, int32_t type, const char** tags, int32_t count);
// True when the asset had a tag list; the list is left empty.
bool TagManager_ClearTags(int32_t index, int32_t type);
// The asset's tag list, or null.
const AssetTagList* TagManager_GetTags(int32_t index, int32_t type);

// The names of the assets whose list holds any of the tags and that have a name (Asset_GetName), in
// the table's slot order: a new memory-manager array that the caller frees (null when empty).
[[nodiscard]] const char** TagManager_FindAssets(const char** tags, int32_t count, int32_t* outCount);
// The indexes of the assets whose list holds any of the tags and whose type is typeFilter (any type
// for -1): a new memory-manager array that the caller frees (null when empty).
[[nodiscard]] int32_t* TagManager_FindAssetIds(const char** tags, int32_t typeFilter, int32_t count, int32_t* outCount);
