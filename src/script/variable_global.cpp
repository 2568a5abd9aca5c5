/*
 * Holds the global variable count and a flag table indexed by id minus the id base; until
 * Variable_Global_Init runs, every id reads as undefined.
 */
#include "script/variable_global.h"

#include "runtime/memory_manager.h"
#include "script/code_variable.h"

int32_t g_GlobalVariableCount = 0;

namespace {

constexpr int32_t kDefinedEntries = 10000;

uint8_t* g_GlobalDefined = nullptr;
int32_t g_GlobalDefinedLength = 0;

} // namespace

void Variable_Global_Init() {
    Variable_Global_FreeDefined();
    g_GlobalDefined = static_cast<uint8_t*>(MemoryManager_Alloc(kDefinedEntries, __FILE__, __LINE__, true));
    // The length stays 0 when the allocation fails, so lookups answer 0 without touching the null
    // table.
    if (g_GlobalDefined != nullptr) g_GlobalDefinedLength = kDefinedEntries;
}

int32_t Variable_Global_IsDefined(int32_t id) {
    // Widened to 64 bits so that a very negative id cannot overflow the subtraction.
    const int64_t entry = static_cast<int64_t>(id) - kVariableIdBase;
    if (entry < 0 || entry >= g_GlobalDefinedLength) return 0;
    return g_GlobalDefined[entry];
}

void Variable_Global_FreeDefined() {
    MemoryManager_Free(g_GlobalDefined);
    g_GlobalDefined = nullptr;
    g_GlobalDefinedLength = 0;
}
