// Texture groups, read from the TGIN chunk: which texture pages (and sprites, fonts and tile sets)
// belong together, whether their pages live in the game data file (load type 0), are loaded as a whole
// from the group's files on first use (load type 1) or one by one from those files (any other load
// type), and where the files are. The table lives from the chunk to shut-down; its texts and asset lists
// point into the game data image. Main thread only.
//
// TGIN: u32 version (at most 1; a later one leaves no groups), u32 count, count u32 offsets of group
// records of eight u32 words: offsets of the name, directory and extension texts (0 for none), the load
// type, then offsets of four lists (textures, sprites, fonts, tile sets), each a u32 count and that many
// u32 entries. The texture list holds TXTR page indices until TextureGroup_LinkTextures turns them into
// texture ids.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>
#include <vector>

// A list of u32 asset indices kept in the game data image.
struct TextureGroupAssets {
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    uint32_t At(uint32_t index) const;
};

struct TextureGroup {
    const char* name = nullptr;
    const char* directory = nullptr;
    const char* extension = nullptr;
    int32_t loadType = 0;
    bool loaded = false;  // every page has its own device texture
    bool fetched = false; // and every page is on the GPU
    bool failed = false;  // some page failed to load
    std::vector<int32_t> textures;
    TextureGroupAssets sprites, fonts, tileSets;
};

// Reads the chunk into the table (replacing it). False, with no groups, for a version above 1.
bool TextureGroup_LoadChunk(CDataReader& body);
// Empties the table.
void TextureGroup_Free();

int TextureGroup_Count();
TextureGroup* TextureGroup_Get(int index);
// The first group whose name equals the text byte for byte, with its index when asked; null for none.
TextureGroup* TextureGroup_FindByName(const char* name, int* index);
// The first group whose texture list holds the id; null for none.
TextureGroup* TextureGroup_FindByTexture(int id);

// Recomputes loaded, fetched and failed from the group's pages; a group without pages ends loaded and
// fetched. An invalid index does nothing.
void TextureGroup_UpdateStatus(int group);
// -1 no such group, 0 unloaded, 1 loading, 2 loaded, 3 fetched.
int TextureGroup_GetStatus(int group);
// After a texture's device texture was made or rebuilt: the status of its group again.
void TextureGroup_NotifyTexture(int id);

// Texture list entries below the TXTR page count become those pages' texture ids.
void TextureGroup_LinkTextures();
// Every page listed by a group below the slot count records the group's index and whether its name
// starts with "__QX__" (a page listed twice ends with the later group).
void TextureGroup_MarkInternal();
