// The collision mode for the life of the process, chosen by bit 27 of the option flags when the game
// data file loads: set, boxes lie on whole pixels with inclusive right and bottom edges; clear (the
// default), boxes stay fractional with exclusive right and bottom edges.
#pragma once

#include "loader/game_options.h"

inline bool Collision_IntegerBounds() {
    return (g_Options.bits & OPTION_COLLISION_TEST_MODE) != 0;
}
