// The texture pages of the game data file (TXTR), the page table that maps each page record to the
// texture made for it, and the embedded images (EMBI) with the fallback texture.
//
// TXTR: u32 count, count u32 offsets of page records (0: absent) of seven u32 words: flags (bit 0 passed
// on when the texture is made), mip levels, size of the page's data, width and height (each read as
// 16-bit signed; used when the page has no data in the file), number of the page within its texture
// group, offset of the page's image blob (0 when it lives in a texture group file).
// EMBI: u32 version (only 1 is read), u32 count, count pairs of u32 {offset of the name text, offset of
// a texture-page entry}.
//
// Page data and entries stay in the game data image; the textures never free them.
#pragma once

#include "base/data/data_chunks.h"

#include <cstdint>

struct TexturePageEntry;

// Makes one texture per page record and fills the page table; then turns the texture field of every
// texture-page entry of the list (the TPAG chunk's) from a page index into that page's texture id
// ("what!!!!\n" on the debug console for an index outside the pages, the entry left as it is), registers
// each entry's script handle, and ties pages to their texture groups.
void Texture_LoadPagesChunk(CDataReader& body, const DataList& pageEntries);
int Texture_PageCount();
// The texture id made for page record i; -1 for an absent record or an index outside the table.
int Texture_PageTextureId(int page);
void Texture_FreePages();

struct EmbeddedImage {
    const char* name;
    TexturePageEntry* entry;
};

// Fills the embedded-image table; false, leaving it empty, for a version other than 1.
bool Texture_LoadEmbeddedImages(CDataReader& body);
// The entry named exactly, or with substring set the first whose name contains the text; null for none.
const EmbeddedImage* Texture_FindEmbeddedImage(const char* name, bool substring);
// After the last chunk: the first embedded image whose name contains "fallbacktexture" is the fallback.
void Texture_FindFallback();
TexturePageEntry* Texture_FallbackEntry();
void Texture_FreeEmbeddedImages();
