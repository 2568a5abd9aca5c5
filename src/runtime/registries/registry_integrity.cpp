/*
 * Checks the registries' tables against their own rules and hands each breach to the report, with
 * the id of the record or -1 for a whole table. A check looks at a table's counts and pointers
 * first and gives up on that table when they are wrong, since walking its records would then read
 * outside them. A bad record is reported and the walk goes on to the next.
 * Registries_CheckIntegrity runs the four checks one after another, whatever the earlier ones
 * found.
 */
#include "runtime/registries/registry_integrity.h"

#include "base/integrity/integrity_check.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/registries/variable_name_map.h"

#include <cstring>

namespace {

void CheckFunctions(IntegrityReport& report) {
    const BuiltinFunctionTable& table = g_BuiltinFunctions;
    if (table.count < 0 || table.count > table.capacity || (table.capacity > 0 && table.records == nullptr)) {
        report.Broken(-1, "built-in function table counts %d records in room for %d", table.count, table.capacity);
        return;
    }
    for (int32_t id = 0; id < table.count; ++id) {
        const BuiltinFunction& record = table.records[id];
        // The search is limited to the name's array, so a name that lost its NUL is reported
        // instead of being read past its end.
        const void* end = std::memchr(record.name, 0, sizeof record.name);
        if (end == nullptr || record.name[0] == '\0' || record.function == nullptr)
            report.Broken(id, "built-in function record without its name or its body");
    }
}

// The map's count against the names it holds, and every name found again with its value.
void CheckNameMap(IntegrityReport& report, const char* which, const Variable_NameMap& map) {
    // Counted by walking the map, to compare with the number the map keeps. Looking each key up
    // again also shows a text held twice with different values, since one lookup cannot give both.
    int32_t names = 0;
    map.ForEach([&](const char* key, int32_t value) {
        ++names;
        int32_t found = 0;
        if (key == nullptr || !map.Find(key, &found) || found != value)
            report.Broken(value, "%s: the name of id %d is not found again by its text", which, value);
    });
    if (names != map.Count() || map.Count() > map.Capacity())
        report.Broken(-1, "%s counts %d names in %d cells, holds %d", which, map.Count(), map.Capacity(), names);
}

void CheckBuiltinVariables(IntegrityReport& report) {
    // The counts are used as loop bounds and table indices below, so they are tested before any
    // record is read.
    if (g_BuiltinVariableCount < 0 || g_BuiltinVariableCount > kMaxBuiltinVariables ||
        g_InstanceBuiltinCount < 0 || g_InstanceBuiltinCount > g_BuiltinVariableCount) {
        report.Broken(-1, "built-in variable count %d (instances %d) outside the table of %d", g_BuiltinVariableCount,
                      g_InstanceBuiltinCount, kMaxBuiltinVariables);
        return;
    }
    const Variable_NameMap* names = Variable_BuiltIn_NameMap();
    if (names != nullptr) CheckNameMap(report, "built-in variable names", *names);
    for (int32_t id = 0; id < g_BuiltinVariableCount; ++id) {
        const BuiltinVariable& record = g_BuiltinVariables[id];
        // Comparing writable with the presence of a setter catches both cases: writable without
        // one, and read-only with one. The continue keeps a null name away from the lookup and
        // strcmp below.
        if (record.name == nullptr || record.getter == nullptr || record.writable != (record.setter != nullptr)) {
            report.Broken(id, "built-in variable record without its name or getter, or writable without a setter");
            continue;
        }
        int32_t found = -1;
        // The name is compared, not the id, so records sharing a name all pass when the map leads
        // to one of them. The range test on found has to come before it is used as an index.
        // Without a map, each record that gets this far is reported.
        if (names == nullptr || !names->Find(record.name, &found) || found < 0 || found >= g_BuiltinVariableCount ||
            std::strcmp(g_BuiltinVariables[found].name, record.name) != 0)
            report.Broken(id, "built-in variable \"%s\" is not found by its name", record.name);
    }
}

void CheckList(IntegrityReport& report, const char* which, const VariableNameList& list) {
    if (list.count < 0 || list.count > list.capacity || (list.capacity > 0 && list.items == nullptr) ||
        list.firstFree < 0) {
        report.Broken(-1, "%s counts %d names in room for %d (first free %d)", which, list.count, list.capacity,
                      list.firstFree);
        return;
    }
    // Bounded by the count as well, because a firstFree beyond the count is not treated as a
    // breach. Null entries from firstFree on are allowed.
    for (int32_t n = 0; n < list.firstFree && n < list.count; ++n)
        if (list.items[n] == nullptr)
            report.Broken(kVariableIdBase + n, "%s has a hole below its first free entry %d", which, list.firstFree);
}

void CheckVariableNames(IntegrityReport& report) {
    CheckList(report, "variable names", g_VariableNames);
    CheckList(report, "link variable names", g_LinkVariableNames);
    CheckList(report, "old variable names", g_OldVariableNames);
    // The map is made on first use, so its absence is no breach.
    if (g_VariableNameMap == nullptr) return;
    CheckNameMap(report, "variable name map", *g_VariableNameMap);
    const VariableNameList& list = g_VariableNames;
    for (int32_t n = 0; n < list.count && n <= list.capacity && list.items != nullptr; ++n) {
        // Only the name's presence is tested, not its id: Code_Variable_AddName may have mapped an
        // equal name to another id.
        int32_t id = -1;
        if (list.items[n] != nullptr && !g_VariableNameMap->Find(list.items[n], &id))
            report.Broken(kVariableIdBase + n, "variable \"%s\" is missing from the name map", list.items[n]);
    }
}

void CheckCodeLocals(IntegrityReport& report) {
    const CodeLocalsTable& table = g_CodeLocals;
    if (table.count < 0 || (table.count > 0 && table.entries == nullptr)) {
        report.Broken(-1, "code locals table of %d entries without its entries", table.count);
        return;
    }
    for (int32_t i = 0; i < table.count; ++i) {
        const CodeLocals& entry = table.entries[i];
        // A null codeName is not reported, since the loader stores null for a name offset of 0.
        if (entry.localCount < 0 || (entry.localCount > 0 && entry.localNames == nullptr))
            report.Broken(i, "code locals entry counts %d names without their list", entry.localCount);
    }
}

} // namespace

void Registries_CheckIntegrity(IntegrityReport& report) {
    CheckFunctions(report);
    CheckBuiltinVariables(report);
    CheckVariableNames(report);
    CheckCodeLocals(report);
}
