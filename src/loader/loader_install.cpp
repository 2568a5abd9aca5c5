/*
 * Gives the interpreter a string reader that refuses indexes past the table's end, leaving *text
 * unchanged.
 */
#include "loader/loader_install.h"

#include "loader/game_data.h"
#include "script/vm/vm_hooks.h"

namespace {

bool ReadGameString(uint32_t index, const char** text) {
    if (index >= g_GameData.strings.count) return false;
    *text = GameData_GetString(index);
    return true;
}

} // namespace

void Loader_Install() {
    VM_SetStringReader(ReadGameString);
}
