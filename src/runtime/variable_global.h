// Global variables: members of the global struct, addressed by variable id, and the table of flags
// that says which global ids the game has defined. Main thread only.
#pragma once

#include <cstdint>

// The number of global variables that the game data file declares.
extern int32_t g_GlobalVariableCount;

// Makes the defined-flags table 10,000 entries long, all clear.
void Variable_Global_Init();

// The defined flag of global variable id (ids from 100000 up); 0 outside the table.
int32_t Variable_Global_IsDefined(int32_t id);

// Frees the defined-flags table (length 0).
void Variable_Global_FreeDefined();

struct RValue;

// The interpreter's global read of variable id (element index) into out. False when there is no
// global struct or it has no slots. A missing member is created unset; with forWrite set a member
// that holds no array becomes an empty array first. When out is still unset and the variable's name
// names a built-in function, out becomes a method value of that built-in and the answer is true.
bool Variable_Global_GetValue(int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);

// Writes global variable id (element index). A member that was unset gets the property flags 7
// (enumerable, configurable, writable); an existing one keeps its flags.
void Variable_Global_SetValue(int32_t id, int32_t index, RValue* value);
