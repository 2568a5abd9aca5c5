// The built-in function table: records by value in one memory-manager block, name inline, so a call
// by id is one indexed load. Name lookup is a linear scan; it runs at load time and when a script
// asks for a function by name, never per call.
#include "runtime/registries/code_function.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/values/code_error.h"

#include <cstring>

BuiltinFunctionTable g_BuiltinFunctions = {nullptr, 0, 0};

namespace {

constexpr int32_t kGrowth = 500;

} // namespace

int32_t Function_FindBuiltin(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (std::strcmp(g_BuiltinFunctions.records[i].name, name) == 0) return i;
    return -1;
}

void Function_Add(const char* name, BuiltinFunctionPtr function, int32_t argumentCount, bool flag) {
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length == 0 || length > static_cast<size_t>(BUILTIN_NAME_MAX)) {
        DebugConsole().Output("Function_Add: refused built-in name \"%s\"\n",
                              name != nullptr ? name : "(null)");
        return;
    }
    BuiltinFunctionTable& table = g_BuiltinFunctions;
    if (table.count == table.capacity) {
        const size_t bytes = sizeof(BuiltinFunction) * static_cast<size_t>(table.capacity + kGrowth);
        void* grown = MemoryManager_Realloc(table.records, bytes, __FILE__, __LINE__);
        if (grown == nullptr) return; // the memory manager has reported the exhaustion
        table.records = static_cast<BuiltinFunction*>(grown);
        table.capacity += kGrowth;
    }
    BuiltinFunction& record = table.records[table.count++];
    std::memcpy(record.name, name, length + 1);
    record.function = function;
    record.argumentCount = argumentCount;
    record.flag = flag;
}

bool Function_CheckArguments(int32_t id, int32_t count) {
    if (Function_ArgumentsSuffice(id, count)) return true;
    Code_RaiseError("%s() - wrong number of arguments", g_BuiltinFunctions.records[id].name);
    return false;
}

bool Function_CheckMethodArguments(int32_t id, int32_t count) {
    return id < 0 || id >= g_BuiltinFunctions.count || Function_CheckArguments(id, count);
}

void Function_Replace(const char* name, BuiltinFunctionPtr function) {
    const int32_t index = Function_FindBuiltin(name);
    if (index >= 0) g_BuiltinFunctions.records[index].function = function;
}

void Function_FreeTable() {
    MemoryManager_Free(g_BuiltinFunctions.records);
    g_BuiltinFunctions = {nullptr, 0, 0};
}
