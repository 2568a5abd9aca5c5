/*
 * Defines the shared options record, which starts with its in-class defaults.
 */
#include "loader/game_options.h"

GameOptions g_Options;
