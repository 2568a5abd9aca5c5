/*
 * Keeps one callback record whose entry is never null, so viewChanged can be called without a
 * test.
 */
#include "room/builtins/game_variable_hooks.h"

namespace {

void NoViewNote() {}

GameVariableHooks s_hooks{NoViewNote};

} // namespace

void GameVariables_SetHooks(const GameVariableHooks& hooks) {
    s_hooks.viewChanged = hooks.viewChanged ? hooks.viewChanged : NoViewNote;
}

const GameVariableHooks& GameVariables_Hooks() {
    return s_hooks;
}
