// The game data file as a whole: its container, the loader's state, and the two walks over its
// chunks.
//
// Container: the "FORM" chunk (tag at 0, size at 4 equal to the file size - 8) holding chunks back to
// back, each a four-character tag read as one little-endian word and a u32 size of the data after
// its 8-byte header. A chunk of size 0 is skipped. A chunk whose size runs past the file is a fault.
//
// Chunk readers: the main walk knows a fixed table of tags. Each subsystem sets the reader of the
// tags it owns with GameData_SetChunkReader before the walk; a known tag without a reader is skipped
// with one line on the debug console; a tag outside the table is logged and fails the load (a fault
// naming the first such tag) once the walk is done; a container without chunks is a fault too. With
// byte code older than version 15, the readers of OBJT, TMLN and ROOM (which make code records, and
// so copy byte code) run after the walk, in file order, once FUNC has patched the image. The header
// pass reads STRG, the general header, CODE, VARI and EXTN and skips every other tag.
//
// A reader gets a cursor over its chunk's data and reports faults through it (CDataImage); after a
// fault the walk stops and the load fails; the image keeps the fault's message, which the start-up
// shows as a run-time error.
#pragma once

#include "base/data/data_chunks.h"

class IniFile;

#include <cstdint>

using ChunkReader = void (*)(CDataReader& body);

// The loader's state: the image and what the walks keep of it.
struct GameDataState {
    CDataImage* image = nullptr;
    DataList strings;      // STRG: offsets of {length, text, zero} entries
    uint32_t variData = 0; // VARI: position of the chunk's data and its size in 32-bit words
    uint32_t variWords = 0;
    uint32_t instanceNameCount = 0;      // VARI: names of instance variables (0 in the file means 2)
    DataList texturePageEntries;         // TPAG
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
[[nodiscard]] bool Runner_ReadHeaderChunks(CDataImage& image);

// Logs "LoadGameData()\n" and runs the main walk on the held image.
bool LoadGameData();
// The main walk: resets the modules that own chunk records and registers the compiled game's own
// variable names, then hands every chunk to its reader, then binds the compiled game's name records.
// False when a tag is not in the table (the walk still completes) or on a fault (the walk stops).
[[nodiscard]] bool LoadGameData_ProcessChunks(CDataImage& image);

// Forgets the image and what the walks kept. Records freed later may still point into the image, so
// it stays allocated until the next image is set.
void Runner_FreeGameData();
