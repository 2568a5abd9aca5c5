// The graphics family of built-ins: display and window, drawing, colours, pixels and screenshots,
// sprites, fonts, textures, text, skeletons and surfaces, registered in one block whose order fixes
// their ids. The bodies come from the families that own them; a name whose owner is not built yet
// raises "<name>() is not available yet" until the owner replaces it with Function_Replace. Names
// of those families that the block does not list follow it, in the families' order.
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

// Registers the block with the bodies of the families' records (Function_CollectFamilies).
void Graphics_InitFunctions(const std::vector<BuiltinFunction>& families);
