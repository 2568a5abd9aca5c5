// File searches and attributes of script names: the list of found names behind file_find_first and
// file_find_next, the search over the save area and the game's folder that fills it, and the attribute
// query behind file_attributes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Found names, in the order found, each once.
struct FileFindList {
    std::vector<std::string> names;
    size_t next = 0; // the index of the name the next file_find_next answers
    bool active = false;
};

// Adds a bare name unless it is "." or ".." or the list holds it already (compared case-sensitively).
void FileFind_AddName(FileFindList* list, const char* name);

// Lists into the list the matches of the save-area pattern, then of the game-folder pattern (full
// paths; an empty one is skipped): a folder when the mask holds 0x10; any other entry when the mask holds
// no bit but 0x10, or when its attributes share a bit with the mask. A refused name ends the walk of
// its folder (the folder closed) and passes on after it.
void LoadSave_FindFiles(FileFindList* list, const char* savePattern, const char* gamePattern, int32_t mask);

// The attributes (masked to 0x37) of the name mapped into the save area, or else mapped into the game's
// folder; 0 when neither exists.
int32_t LoadSave_FileAttributes(const char* name);
