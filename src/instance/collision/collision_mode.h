// The collision mode for the life of the process, chosen by bit 27 of the option flags when the game
// data file loads: set, boxes lie on whole pixels with inclusive right and bottom edges; clear (the
// default), boxes stay fractional with exclusive right and bottom edges.
#pragma once

#include "runtime/state/loaded_game.h"

inline bool Collision_IntegerBounds() {
    return g_LoadedGame.integerBounds;
}
