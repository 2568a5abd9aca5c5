/*
 * Prepares the tables through which the loader reaches the compiled code. Start-up first checks
 * the constant strings, then resets the symbol records, builds the function table and points the
 * link record at all of it. The tables have static storage, so those pointers stay good after the
 * call returns.
 */
#include "game/game_link_record.h"

#include "base/console/console.h"
#include "game/game_constants.h"
#include "game/game_functions.h"
#include "game/game_symbols.h"
#include "runtime/registries/code_function.h"

#include <cstdlib>

StackTraceFrame* g_GameStackTraceHead = nullptr;

namespace {

constexpr int32_t kEmbeddedDataSize = 3137740;

GameFunctionEntry s_table[kGameFunctionCount];
GameSymbolRecord s_entrySymbols[kGameSymbolEntryCount];

void FillFunctionTable() {
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        GameFunctionEntry& slot = s_table[n];
        slot.name = entry.name;
        if (entry.script != nullptr)
            slot.script = entry.script;
        else
            slot.function = entry.event;
        slot.symbol = nullptr;
        if (n < kGameSymbolEntryCount) {
            // The table points at this record instead of holding a copy, so an id bound later
            // through slot.symbol is the one Game_EntrySymbolId reads. Entry 7 starts as 100007.
            s_entrySymbols[n] = {entry.name, FUNCTION_ID_SCRIPT_BASE + n};
            slot.symbol = &s_entrySymbols[n];
        }
    }
}

} // namespace

bool Game_InitLinkRecord(GameLinkRecord* record) {
    if (!GameConstants_AllMade()) {
        ReleaseConsole().Output("Out of memory making the game's constant strings\n");
        std::exit(1);
    }
    Game_ResetSymbolRecords();
    FillFunctionTable();
    record->embeddedData = nullptr;
    record->embeddedDataSize = kEmbeddedDataSize;
    record->globalVariableCount = kGameOwnVariableCount;
    record->instanceVariableCount = kGameOwnVariableCount;
    record->functionCount = kGameFunctionCount;
    record->variables = g_GameVariableList;
    record->functions = g_GameFunctionList;
    record->functionTable = s_table;
    record->stackTraceHead = &g_GameStackTraceHead;
    return false;
}

// There is no range check, and before Game_InitLinkRecord has run the records are still zero.
int32_t Game_EntrySymbolId(int32_t n) {
    return s_entrySymbols[n].id;
}
