// The compiled game's side of the link record: what the loader asks for at start-up.
#pragma once

#include "loader/game_link.h"

// The compiled game's stack-trace head: its newest frame, null while no compiled function runs.
extern StackTraceFrame* g_GameStackTraceHead;

// Fills the record: no embedded game data (its stored size 3137740 is never read), 60 global and 60
// instance variable names, 413 compiled functions, the variable and function records (null-
// terminated, their ids put back to the initial values), the function table made from the list of
// entries, each entry's own name record preset to 100000 + its position, and the stack-trace head.
// Answers false, which the loader ignores. A game constant that could not be made stops start-up
// here: the release console says so and the process ends with exit code 1.
[[nodiscard]] bool Game_InitLinkRecord(GameLinkRecord* record);

// The id in the name record of function-table entry n (below 411): what the loader bound, else
// 100000 + n.
int32_t Game_EntrySymbolId(int32_t n);
