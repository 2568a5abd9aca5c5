// Where the file built-ins look for a script's file name.
#pragma once

#include <string>

// The read path of a name: mapped into the save area when the file exists there, else into the game's
// folder when it exists there, else into the save area. Empty when the mapping refuses the name.
std::string File_ReadPath(const char* name);
// Whether the file of the name exists in the save area or in the game's folder.
bool File_ExistsAnywhere(const char* name);
// The name mapped into the save area (empty when refused).
std::string File_SavePath(const char* name);
