// What the code records and the script table keep of the game data file: the image the chunks lie
// in, the CODE chunk's list of code entries and the GLOB chunk's list of global initialisation
// scripts. The loader hands both chunks over; Code_ForgetChunks empties the record when the game
// data goes.
#pragma once

#include "base/data/data_chunks.h"

struct CodeChunks {
    CDataImage* image = nullptr; // owned by the loader; older byte code is copied on its budget
    bool codePresent = false;          // CODE was read (g_GameHasCode is set with it)
    DataList code;                     // CODE: offsets of code entries
    DataList globalInitScripts;        // GLOB: code ids of the global initialisation scripts
};

extern CodeChunks g_CodeChunks;

// The CODE chunk: a list of code-entry offsets.
void Code_LoadChunk(CDataReader& body);
// The GLOB chunk: a u32 count, then count 32-bit code ids.
void Code_LoadGlobalInitChunk(CDataReader& body);
// Forgets both lists and the image; the game has no code any more.
void Code_ForgetChunks();
