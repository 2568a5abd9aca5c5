// Fields of the game data file's general header that other modules read.
#pragma once

#include <cstdint>

// The byte-code format version of the loaded game; 15 and later select the newer code, function
// and variable layouts. Before a game is loaded it names the newest format.
extern int32_t g_ByteCodeVersion;
