/*
 * Defines the one GameOptions object that the program shares.
 */
#include "runtime/game_options.h"

GameOptions g_Options;
