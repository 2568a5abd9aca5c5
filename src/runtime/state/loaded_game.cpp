/*
 * Holds the loaded game's shared state, at defaults until filled in.
 */
#include "runtime/state/loaded_game.h"

LoadedGame g_LoadedGame;
int32_t g_ByteCodeVersion = 17;
