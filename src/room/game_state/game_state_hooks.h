// The hooks of game_state.h as the game-state code reads them.
#pragma once

#include "room/game_state/game_state.h"

const GameStateHooks& GameState_Hooks();
