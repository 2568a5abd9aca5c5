// The registry of built-in variables filled in registration order: the instance list (whose length
// becomes g_InstanceBuiltinCount), then the game-wide list. The order fixes the ids that compiled
// code and the game data refer to. Main thread only.
#pragma once

// Empties the registry and registers both lists.
void Runner_RegisterBuiltinVariables();
