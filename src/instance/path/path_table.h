// The path table: path ids are indices; an empty slot is a deleted or absent path. Ids are never
// reused and the table never shrinks while the game runs. The table owns the paths and their names.
// Main thread only.
#pragma once

#include <cstdint>

class CDataReader;
class CPath;

// Reads the PATH chunk: a list of entries (0 for an empty slot), each {name, kind, closed, precision,
// point count n, n points of three floats}, every entry inside the chunk. The precision is clamped to
// 0..8. A fault of the image leaves the table empty.
void Path_Load(CDataReader& body);
// Frees every path and the table (shut-down, and before the chunk is read again).
void Path_Free();
// The path of the id, or null.
CPath* Path_Find(int32_t id);
bool Path_Exists(int32_t id);
// The first present id whose name equals text exactly, or -1.
int32_t Path_FindByName(const char* name);
// The name, or "<undefined>" for a missing path.
const char* Path_GetName(int32_t id);
// The number of present paths.
int32_t Path_CountUsed();
// The table's length: one past the highest id a path ever had.
int32_t Path_Number();
// A new empty path (straight, closed, precision 4) named "__newpath%d"; answers its id.
int32_t Path_Add();
// A copy of the path in a new slot named "__newpath%d"; -1 for a missing path.
int32_t Path_Duplicate(int32_t id);
// Makes target a copy of source (a new path in an empty target slot). False for a missing source or a
// target id outside the table; target equal to source raises "ERROR: Can not assign a path to
// itself!" and answers false.
bool Path_Assign(int32_t target, int32_t source);
// Frees the path and its name, leaving the slot empty; false for a missing path.
bool Path_Delete(int32_t id);
