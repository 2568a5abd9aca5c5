/*
 * Keeps the built-in variables in a fixed array, where a record's index is its id, beside a map
 * from name to id. Registration appends to both; lookups by name go through the map, and reads by
 * id go straight to the record's getter. Init and Free share one clearing step, after which ids
 * handed out earlier no longer hold.
 */
#include "runtime/registries/builtin_variables.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/variable_global.h"
#include "runtime/registries/variable_name_map.h"
#include "runtime/values/compiled_code.h"

#include <new>

BuiltinVariable g_BuiltinVariables[kMaxBuiltinVariables];
int32_t g_BuiltinVariableCount = 0;
int32_t g_InstanceBuiltinCount = 0;

namespace {

Variable_NameMap* s_builtinNames = nullptr;

void ClearRecords() {
    // Walks the whole array, not just the counted part, since a registration that threw can leave
    // a name in the record at the count.
    for (BuiltinVariable& record : g_BuiltinVariables) {
        MemoryManager_Free(record.name);
        record = BuiltinVariable{};
    }
    g_BuiltinVariableCount = 0;
    g_InstanceBuiltinCount = 0;
    delete s_builtinNames;
    s_builtinNames = nullptr;
}

} // namespace

void Variable_BuiltIn_Init() {
    ClearRecords();
    s_builtinNames = new Variable_NameMap(128);
}

bool Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (g_BuiltinVariableCount == kMaxBuiltinVariables) {
        ReleaseConsole().Output("INTERNAL ERROR: Adding too many variables\n");
        return false;
    }
    // Lets a registration come before Init, though a later Init discards it.
    if (s_builtinNames == nullptr) s_builtinNames = new Variable_NameMap(128);
    BuiltinVariable& record = g_BuiltinVariables[g_BuiltinVariableCount];
    // The slot may still hold the name from an attempt that threw, as the count did not move then.
    MemoryManager_Free(record.name);
    record.name = VM_StrDup(name);
    record.getter = getter;
    record.setter = setter;
    record.writable = setter != nullptr;
    // Memory refused with a null answer fails the registration as a raised refusal does: a variable left
    // out would fail the load later as one the game names and no module has.
    if (record.name == nullptr || !s_builtinNames->Insert(record.name, g_BuiltinVariableCount))
        throw std::bad_alloc();
    // Raised last, so that a failed attempt stays outside the range that the lookups by id accept.
    ++g_BuiltinVariableCount;
    return true;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    int32_t id = -1;
    if (s_builtinNames == nullptr || name == nullptr || !s_builtinNames->Find(name, &id)) return -1;
    return id;
}

const char* Variable_BuiltIn_GetName(int32_t id) {
    if (id < 0 || id >= g_BuiltinVariableCount) return "<unknown built-in variable>";
    return g_BuiltinVariables[id].name;
}

void Variable_BuiltIn_Free() {
    ClearRecords();
    Variable_Global_FreeDefined();
}

const Variable_NameMap* Variable_BuiltIn_NameMap() {
    return s_builtinNames;
}

bool Variable_GetBuiltIn(QXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out) {
    // Set before the range check, so that a refused id leaves out unset, not stale.
    out->kind = RVK_UNSET;
    if (id < 0 || id >= g_BuiltinVariableCount) return false;
    return g_BuiltinVariables[id].getter(self, arrayIndex, out);
}
