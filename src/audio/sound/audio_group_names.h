// The audio groups declared by the AGRP chunk: their names only. Group 0's sounds come with the game
// data file; the sounds of any other group are not loaded.
#pragma once

#include <cstdint>

class CDataReader;

// AGRP: a list of group records, each starting with the offset of its name. Read only while audio is
// on; a table of groups makes every sound keep the group its record names.
void AudioGroup_Load(CDataReader& body);
void AudioGroup_Free();
int32_t AudioGroup_Count();
// Group 0 (the data file's own sounds) is always loaded; group files are not read, so no other group is.
bool AudioGroup_IsLoaded(int32_t group);
// The group's name, or null.
const char* AudioGroup_GetName(int32_t group);
