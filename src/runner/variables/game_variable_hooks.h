// What the game-wide variables read from subsystems that fill it in later: the size of a background
// resource (false when there is none) and the note that a view changed. Without hooks there are no
// background resources and a view change is noted nowhere.
#pragma once

#include <cstdint>

struct GameVariableHooks {
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);
    void (*viewChanged)();
};

// Installs the hooks; a null entry restores its default.
void GameVariables_SetHooks(const GameVariableHooks& hooks);
const GameVariableHooks& GameVariables_Hooks();
