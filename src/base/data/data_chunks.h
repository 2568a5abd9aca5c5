// The chunk container of the game data file and of its companion files, read through the checked
// reader: tags, the walk over a container's chunks, and the u32 lists that chunks hold.
//
// A container is a "FORM" chunk (tag at 0, size at 4) holding chunks back to back, each a
// four-character tag read as one little-endian word and a u32 size of the data after its 8-byte
// header.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>

// A tag as the walk compares it: four characters read as one little-endian word.
constexpr uint32_t ChunkTag(const char (&tag)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

struct ChunkHeader {
    uint32_t tag;
    uint32_t size;
};

// A tag as text for log lines: its four characters, unprintable ones as '?'.
struct ChunkTagText {
    char text[5];
    explicit ChunkTagText(uint32_t tag) {
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>(tag >> (8 * i));
            text[i] = (c >= ' ' && c <= '~') ? c : '?';
        }
        text[4] = '\0';
    }
};

// Walks the chunks of a container from offset 8, calling visit(tag, size, body) for each with the
// image's fault context set to the tag. A chunk header or a size that runs past the image is a
// fault that stops the walk, as does a fault that visit records.
template <typename Visit> void Chunk_Walk(CDataImage& image, Visit visit) {
    uint32_t position = 8;
    while (position < image.Size() && !image.Failed()) {
        image.SetContext(nullptr);
        if (!image.Check(position, 8, "a chunk header")) break;
        const uint32_t tag = image.U32At(position);
        const uint32_t size = image.U32At(position + 4);
        const uint32_t dataStart = position + 8;
        image.SetContext(ChunkTagText(tag).text);
        if (!image.Check(dataStart, size, "the chunk's data")) break;
        CDataReader body(image, dataStart, dataStart + size);
        visit(tag, size, body);
        position = dataStart + size;
    }
    if (!image.Failed()) image.SetContext(nullptr);
}

// A list kept from the file: the count and the position of the first of its u32 entries.
struct DataList {
    uint32_t count = 0;
    uint32_t first = 0;
};

// Reads a list at the cursor (a u32 count, then count u32 entries) and moves past it.
DataList Chunk_ReadList(CDataReader& body);
