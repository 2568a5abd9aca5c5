// The resource family of built-ins: every built-in that queries or changes the game's assets
// (sprites, textures, fonts, scripts, paths, time lines, objects, rooms, sequences, animation curves,
// effects, layer effects, asset tags), registered in one block whose order fixes their ids.
//
// A name whose subsystem is not built yet is registered with its argument count and a body that
// raises "<name>() is not available yet", so that the game data's function names always bind; the
// owner of the subsystem swaps in the real body with Function_Replace.
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

// Registers the block with the bodies of the families' records (Function_CollectFamilies).
void Resource_RegisterBuiltins(const std::vector<BuiltinFunction>& families);
