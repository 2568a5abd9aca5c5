// The script table: the game's scripts as the SCPT chunk lists them. A script's id is 100000 + its
// index; slots of the chunk that are empty stay empty (null). Main thread only.
#pragma once

#include "core/data_image.h"

#include <cstdint>

class CScript {
  public:
    virtual ~CScript() = default;

    // Code index of the script's body; bit 31 marks a constructor.
    int32_t codeIndex = 0;
    // The name as the data file stores it (inside the data image), with or without "kvl_Script_".
    const char* name = "";
};

// Empties the table (logging the old count on the release console when a table existed).
void Script_Init();

// Builds the table from the SCPT chunk body at bodyOffset (bodySize bytes) of the image: a count, then
// that many absolute offsets of script records {name offset, code index}, 0 for an empty slot. A
// chunk whose list, records or names do not lie inside the image is refused with a line on the
// debug console: false, and the table stays empty.
bool Script_Load(const DataImage& image, uint64_t bodyOffset, uint64_t bodySize);

// Deletes every script and name and frees the table.
void Script_Free();

int32_t Script_Count();

// The id (100000 + index) of the last non-empty slot whose name equals text or "kvl_Script_" + text;
// -1 when none does or text is null.
int32_t Script_FindByName(const char* text);
