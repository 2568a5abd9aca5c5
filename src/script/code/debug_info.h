// The debug information of the code records: the tables of the debug-information file beside the
// game file (its container format is the game data file's), with the chunks
//   "DBGI" {u32 n, n words (code index -> debug-entry index), u32 m, m offsets of debug entries},
//   "SCPT" {u32 count, count offsets} and "INST" {u32 count, entries}.
// Only positions in it are kept; the debugger reads the entries. The file is optional: a damaged
// one is dropped with a line on the debug console and the game runs without it.
#pragma once

#include "base/data/data_chunks.h"

#include <cstdint>

struct DebugInfoTables {
    CDataImage* image = nullptr;
    DataList codeToEntry;       // DBGI: debug-entry index per code index
    DataList entries;           // DBGI: offsets of the debug entries
    DataList scripts;           // SCPT
    uint32_t instanceCount = 0; // INST: the count and the position of the first entry
    uint32_t instanceFirst = 0;
};

extern DebugInfoTables g_DebugInfo;

// Takes the file's image (its path for the log line) and keeps its tables, each chunk logged
// "Process Chunk: %s   %d\n"; a file that is not a container, or whose chunks are damaged, is
// dropped. Replaces the tables held before.
void DebugInfo_Read(CDataImage* image, const char* path);

// The debug entry of code index in the debug-information file, or null when there is no file or the
// index or the entry lies out of range.
const uint8_t* Code_GetDebugInfo(int32_t codeIndex);

// Frees the file and clears the tables.
void DebugInfo_Free();
