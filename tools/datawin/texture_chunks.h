// Writers of the texture chunks: the texture pages ("TXTR"), the embedded images ("EMBI") and the texture
// groups ("TGIN"). Page blobs are written as given: PNG from DataWin_EncodePngRgba, or the engine's page
// forms from texture_page_image.h.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct TexturePageInfo {
    bool absent = false; // an empty slot (offset 0) in place of a record
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    int16_t width = 0, height = 0; // for a page without data in the file
    uint32_t numberInGroup = 0;
    std::vector<uint8_t> data; // the image blob; empty: the page lives in a texture group file
};

// "TXTR": the list of page records {flags, mip levels, data size, width, height, number in group, data
// offset}, then the blobs, each aligned to 8.
void DataWin_WriteTexturePages(CDataWinWriter& w, const std::vector<TexturePageInfo>& pages);

struct EmbeddedImageInfo {
    std::string name;
    uint32_t entryOffset = 0; // of a texture-page entry (DataWin_WriteTexturePageEntries)
};

// "EMBI": version, count, then {name, entry offset} pairs.
void DataWin_WriteEmbeddedImages(CDataWinWriter& w, const std::vector<EmbeddedImageInfo>& images,
                                 uint32_t version = 1);

struct TextureGroupInfo {
    std::string name;
    std::string directory; // empty: no directory (offset 0)
    std::string extension; // empty: no extension (offset 0)
    int32_t loadType = 0;
    std::vector<uint32_t> textures; // TXTR page indices
    std::vector<uint32_t> sprites, fonts, tileSets;
};

// "TGIN": version, the list of group records {name, directory, extension, load type, offsets of the
// texture, sprite, font and tile-set lists}, each list a count and its entries.
void DataWin_WriteTextureGroups(CDataWinWriter& w, const std::vector<TextureGroupInfo>& groups,
                                uint32_t version = 1);
