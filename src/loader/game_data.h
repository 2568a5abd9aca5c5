// The game data file as a whole: its container, the loader's state, and the two walks over its
// chunks.
//
// Container: the "FORM" chunk (tag at 0, size at 4 equal to the file size - 8) holding chunks back to
// back, each a four-character tag read as one little-endian word and a u32 size of the data after
// its 8-byte header. A chunk of size 0 is skipped. A chunk whose size runs past the file is a fault.
//
// Chunk readers: the main walk knows a fixed table of tags. Each subsystem sets the reader of the
// tags it owns with GameData_SetChunkReader before the walk; a known tag without a reader is skipped
// with one line on the debug console; a tag outside the table is logged and fails the load once the
// walk is done. The header pass reads STRG, the general header, CODE, VARI and EXTN and skips every
// other tag.
//
// A reader gets a cursor over its chunk's data and reports faults through it (CDataImage); after a
// fault the walk stops and the load fails; the image keeps the fault's message, which the start-up
// shows as a run-time error.
#pragma once

#include "base/data_image.h"

class IniFile;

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
template <typename Visit> void GameData_WalkChunks(CDataImage& image, Visit visit) {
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
DataList GameData_ReadList(CDataReader& body);

using ChunkReader = void (*)(CDataReader& body);

// The loader's state: the image and what the walks keep of it.
struct GameDataState {
    CDataImage* image = nullptr;
    DataList strings;         // STRG: offsets of {length, text, zero} entries
    bool codePresent = false; // CODE was read (g_GameHasCode is set with it)
    DataList code;            // CODE: offsets of code entries
    uint32_t variData = 0;    // VARI: position of the chunk's data and its size in 32-bit words
    uint32_t variWords = 0;
    uint32_t instanceNameCount = 0;      // VARI: names of instance variables (0 in the file means 2)
    DataList texturePageEntries;         // TPAG
    DataList globalInitScripts;          // GLOB: code ids of the global initialisation scripts
    DataList gameEndScripts;             // KVEN: code indices of the game-end scripts
    const char** featureNames = nullptr; // FEAT: pointers into the image (null for an empty slot)
    uint32_t featureCount = 0;
    char* optionsPath = nullptr;   // options.ini beside the game file (memory-manager text)
    IniFile* optionsIni = nullptr; // its contents, when it exists
};

extern GameDataState g_GameData;

// Entry i of a kept list (i < list.count).
uint32_t GameData_ListEntry(const DataList& list, uint32_t index);
// The text of string-table entry index, or null when the index is out of range.
const char* GameData_GetString(uint32_t index);

// Sets the main walk's reader of a tag of its table; false for a tag outside it.
bool GameData_SetChunkReader(const char* tag, ChunkReader reader);

// Takes ownership of the image, freeing the one held before.
void GameData_SetImage(CDataImage* image);

// The header pass, before the window exists: checks the container and reads STRG, the general
// header, CODE, VARI and EXTN. False, with the image's fault set, on a container size mismatch (no
// chunk is read then) or a fault in a chunk.
bool Runner_ReadHeaderChunks(CDataImage& image);

// Logs "LoadGameData()\n" and runs the main walk on the held image.
bool LoadGameData();
// The main walk: resets the modules that own chunk records and registers the compiled game's own
// variable names, then hands every chunk to its reader, then binds the compiled game's name records.
// False when a tag is not in the table (the walk still completes) or on a fault (the walk stops).
bool LoadGameData_ProcessChunks(CDataImage& image);

// Forgets the image and what the walks kept. Records freed later may still point into the image, so
// it stays allocated until the next image is set.
void Runner_FreeGameData();
