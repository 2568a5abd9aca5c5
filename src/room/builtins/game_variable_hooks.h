// What the game-wide variables tell subsystems that fill it in later: the note that a view's area or
// port changed. Without a hook the note goes nowhere.
#pragma once

struct GameVariableHooks {
    void (*viewChanged)();
};

// Installs the hooks; a null entry restores its default.
void GameVariables_SetHooks(const GameVariableHooks& hooks);
const GameVariableHooks& GameVariables_Hooks();
