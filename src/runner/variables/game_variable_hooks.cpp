/*
 * Keeps one process-wide pair of callbacks that starts as, and falls back to, functions that do
 * nothing, so callers can use either entry without a null check.
 */
#include "runner/variables/game_variable_hooks.h"

namespace {

bool NoBackground(int32_t, int32_t*, int32_t*) {
    return false;
}
void NoViewNote() {}

GameVariableHooks s_hooks{NoBackground, NoViewNote};

} // namespace

void GameVariables_SetHooks(const GameVariableHooks& hooks) {
    s_hooks.backgroundSize = hooks.backgroundSize ? hooks.backgroundSize : NoBackground;
    s_hooks.viewChanged = hooks.viewChanged ? hooks.viewChanged : NoViewNote;
}

const GameVariableHooks& GameVariables_Hooks() {
    return s_hooks;
}
