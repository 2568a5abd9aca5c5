// The interaction family of built-ins: message, question and input dialogs, the high-score table,
// file dialogs, and keyboard and mouse state, registered in their fixed order (the order fixes the
// ids). Main thread, start-up.
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

// Takes a copy of the engine's caption as the dialog caption, then registers the family's 42
// built-ins (46 in a game of the newer layout, which adds the four virtual-keyboard built-ins), each
// with the body registered under its name in bodies, else a body raising "<name>() is not available
// yet". The virtual-keyboard built-ins and browser_input_capture do nothing and leave the result
// undefined.
void Function_Interaction_Init(const std::vector<BuiltinFunction>& bodies);
