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
