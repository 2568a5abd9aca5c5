/*
 * Connects a compiled game's tables of variables, functions and code to the runtime through one
 * record, which an init callback fills. The order is fixed: the callback is set, the record is
 * created, the name tables are prepared before the global object is made and the chunks are
 * walked, and the binding runs after the walk. Preparing counts the game's own names in
 * s_ownNames, and binding uses that count to tell them from built-in variables. Without a record,
 * both steps succeed and do nothing.
 */
#include "loader/game_link.h"

#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "instance/instances/instance.h"
#include "loader/game_data.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/registries/variable_global.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "script/extensions/function_lookup.h"

namespace {

GameLinkRecordInit s_init = nullptr;
GameLinkRecord* s_record = nullptr;

// The number of own names registered before the walk: the record's global count, held to the records
// the list has.
int32_t s_ownNames = 0;

void UnboundVariable(CDataImage& image, const char* name) {
    image.SetFaultText("Error on load\nUnable to find variable %s\n", name != nullptr ? name : "");
}

int32_t FindFunction(const char* name) {
    int32_t id = -1;
    if (name == nullptr || !Function_Find(name, &id)) return -1;
    return id;
}

} // namespace

void GameLink_SetInit(GameLinkRecordInit init) {
    s_init = init;
}

const GameLinkRecord* GameLink_Record() {
    return s_record;
}

// Drops any earlier record first, so the runtime's pointers do not refer to a deleted one. Without
// an init callback there is no record, and the game loads from its data file alone.
void GameLink_Create() {
    GameLink_Free();
    if (s_init == nullptr) return;
    s_record = new GameLinkRecord{};
    s_init(s_record);
    // The runtime's table and count are set as a pair, and only for a table that has entries.
    if (s_record->functionTable != nullptr && s_record->functionCount > 0) {
        g_CompiledCodeTable = s_record->functionTable;
        g_CompiledCodeCount = s_record->functionCount;
    }
    if (s_record->stackTraceHead != nullptr) g_ppStackTraceHead = s_record->stackTraceHead;
}

bool GameLink_PrepareNameTables(CDataImage& image) {
    s_ownNames = 0;
    if (s_record == nullptr) return true;
    // The global object gets its slots from this count when it is first made and is then kept, so
    // a later load must not change the count.
    if (GC_GetGlobalObject() == nullptr && s_record->globalVariableCount >= 1)
        g_GlobalVariableCount = s_record->globalVariableCount;
    // A count in the record replaces the one read from VARI; a count of 0 leaves the file's value
    // in force.
    if (s_record->instanceVariableCount >= 1) {
        g_GameData.instanceNameCount = static_cast<uint32_t>(s_record->instanceVariableCount);
        g_InstanceVariableSlotCount = s_record->instanceVariableCount;
    }
    Code_Variable_InitTables(g_GlobalVariableCount, static_cast<int32_t>(g_GameData.instanceNameCount));
    if (s_record->variables == nullptr) return true;
    // Ends at the global count or at the first null record, whichever comes first.
    for (int32_t k = 0; k < g_GlobalVariableCount; ++k) {
        GameSymbolRecord* record = s_record->variables[k];
        if (record == nullptr) break;
        const int32_t id = Code_Variable_FindOrAddInstance(record->name);
        // The name list takes over this copy when the add succeeds; on a failure it is still ours
        // and is freed below.
        char* copy = VM_StrDup(record->name);
        if (id < 0 || copy == nullptr || VariableNameList_Add(&g_LinkVariableNames, copy) < 0) {
            MemoryManager_Free(copy);
            UnboundVariable(image, record->name);
            return false;
        }
        record->id = id;
        // Counts the records finished so far: with a global count of 5 and a null at index 3, it
        // ends at 3, and binding treats records 0 to 2 as the game's own.
        s_ownNames = k + 1;
    }
    return true;
}

bool GameLink_Bind(CDataImage& image) {
    if (s_record == nullptr) return true;
    Code_Variable_ResetOldNames(static_cast<int32_t>(g_GameData.instanceNameCount));
    if (s_record->variables != nullptr) {
        // Runs to the null that ends the list. An own id of kVariableIdBase + 3 gives its name to
        // slot 3; an own id below the base gets no link name.
        for (int32_t k = 0; s_record->variables[k] != nullptr; ++k) {
            GameSymbolRecord* record = s_record->variables[k];
            if (k >= s_ownNames) {
                // The records after the game's own names are built-in variables; a preset id is not
                // trusted, and any other name would get an id that names something else.
                record->id = record->name != nullptr ? Variable_BuiltIn_Find(record->name) : -1;
                if (record->id < 0) {
                    UnboundVariable(image, record->name);
                    return false;
                }
            } else if (record->id >= kVariableIdBase &&
                       !Code_Variable_SetLinkName(record->id - kVariableIdBase, record->name)) {
                UnboundVariable(image, record->name);
                return false;
            }
        }
    }
    if (s_record->functions != nullptr) {
        // Unlike a variable, a function that is not found does not fail the load: its id becomes
        // -1.
        for (int32_t k = 0; s_record->functions[k] != nullptr; ++k)
            s_record->functions[k]->id = FindFunction(s_record->functions[k]->name);
    }
    if (s_record->functionTable != nullptr) {
        for (int32_t n = 0; n < s_record->functionCount; ++n) {
            const GameFunctionEntry& entry = s_record->functionTable[n];
            if (entry.symbol == nullptr) continue;
            const int32_t id = FindFunction(entry.name);
            // Only an id above 0 is written, so a failed look-up leaves the symbol's id as it was.
            if (id > 0) entry.symbol->id = id;
        }
    }
    return true;
}

void GameLink_Free() {
    // Must come before the delete, as it reads the record. The runtime's table is cleared only
    // when it is this record's, so one set from elsewhere stays.
    if (s_record != nullptr && g_CompiledCodeTable == s_record->functionTable) {
        g_CompiledCodeTable = nullptr;
        g_CompiledCodeCount = 0;
    }
    // Points back at the runtime's own list head, since the record may have supplied a different
    // one.
    g_ppStackTraceHead = &g_pStackTraceHead;
    delete s_record;
    s_record = nullptr;
    s_ownNames = 0;
}
