// The language table: localised texts of the game data file's "LANG" chunk, a list of entry names
// and, per language, a name, a region and one text per entry. Texts point into the game data.
//
// LANG: +0 not read, +4 language count L, +8 entry count E, +12 E offsets of entry names, then L
// records of (E + 2) words: name, region and E text offsets (0 meaning no text).
#pragma once

#include "base/data/data_image.h"

#include <cstdint>

struct LanguageRecord {
    const char* name;
    const char* region;
    const char** texts; // entry-count texts
};

struct LanguageTable {
    int32_t languageCount = 0;
    int32_t entryCount = 0;
    const char** entryNames = nullptr;
    LanguageRecord* languages = nullptr;
    int32_t current = -1; // 0 after a non-empty chunk
};

extern LanguageTable g_Languages;

// Empties the table (the loader runs it before each walk, so no text of an earlier image stays).
void Language_Free();

// Builds the table from the chunk (replacing an earlier one). With no language or no entry both counts
// become 0 and the current language -1. Memory refused for the table sets the image's fault (the load
// fails) and leaves the table empty.
void Language_Load(CDataReader& body);
