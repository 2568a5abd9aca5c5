#include "runtime/registries/builtin_block.h"

#include <map>
#include <set>
#include <string>
#include <utility>

void Function_AddTwins(const char* color, const char* colour, BuiltinFunctionPtr function,
                       int32_t argumentCount) {
    Function_Add(color, function, argumentCount);
    Function_Add(colour, function, argumentCount);
}

std::vector<BuiltinFunction> Function_CollectFamilies(std::initializer_list<void (*)()> families) {
    // The scratch table goes and the registry's comes back however the collection ends: a refused
    // registration or copy must not lose the registry's table.
    struct ScratchTable {
        BuiltinFunctionTable kept = std::exchange(g_BuiltinFunctions, {nullptr, 0, 0});
        ~ScratchTable() {
            Function_FreeTable();
            g_BuiltinFunctions = kept;
        }
    } scratch;
    for (void (*registration)() : families)
        registration();
    return std::vector<BuiltinFunction>(g_BuiltinFunctions.records,
                                        g_BuiltinFunctions.records + g_BuiltinFunctions.count);
}

namespace {

// The not-available bodies handed to the registry, so that a walk over it can tell them from real ones.
std::set<BuiltinFunctionPtr>& RegisteredNotAvailable() {
    static std::set<BuiltinFunctionPtr> bodies;
    return bodies;
}

} // namespace

bool Function_IsNotAvailableBody(BuiltinFunctionPtr function) {
    return RegisteredNotAvailable().count(function) != 0;
}

namespace builtin_block {

void Add(const BuiltinRow* rows, size_t count, const BuiltinFunctionPtr* notAvailable,
         const std::vector<BuiltinFunction>& families, bool addUnlisted, bool flag) {
    std::map<std::string, BuiltinFunctionPtr> bodies;
    for (const BuiltinFunction& record : families)
        bodies.emplace(record.name, record.function);
    std::set<std::string> listed;
    for (size_t row = 0; row < count; ++row) {
        BuiltinFunctionPtr body = rows[row].function;
        if (body == nullptr) {
            const auto found = bodies.find(rows[row].name);
            body = found != bodies.end() ? found->second : notAvailable[row];
            if (found == bodies.end()) RegisteredNotAvailable().insert(body);
        }
        Function_Add(rows[row].name, body, rows[row].argumentCount, flag);
        listed.insert(rows[row].name);
    }
    if (!addUnlisted) return;
    for (const BuiltinFunction& record : families)
        if (listed.count(record.name) == 0)
            Function_Add(record.name, record.function, record.argumentCount, flag);
}

} // namespace builtin_block
