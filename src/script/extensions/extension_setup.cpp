/*
 * Builds a sparse map from function id to native slot out of the loaded packages, and calls
 * extension functions through it. Extension_Setup fills the map and hands each library its
 * interface; Extension_CallById reads the map; the initialisation and finalisation walks find a
 * function by name and run it as a script or through Extension_CallById. Packages must therefore
 * be loaded before set-up, and set-up must run before the walks.
 */
#include "script/extensions/extension_setup.h"

#include "base/memory/memory_manager.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/dll_function.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_services.h"
#include "script/extensions/runner_interface.h"
#include "script/extensions/runner_interface_fill.h"
#include "script/code/script_table.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

enum ExtensionKind : int32_t {
    EXTENSION_NONE = -1,
    EXTENSION_NATIVE = 0,
};

// The set-up functions by id: kind and native index. Ids up to the highest id that no entry holds have
// kind -1. Kept sparse, so that a declared id far above the others costs nothing.
struct ExtensionEntry {
    int32_t kind = EXTENSION_NONE;
    int32_t nativeIndex = -1;
};

// highestId is an upper bound, not a count. Ids 3 and 900000 make two entries and a highestId of
// 900000, so id 5 passes the range check and is refused by the map lookup.
struct ExtensionTables {
    int32_t highestId = 0;
    std::unordered_map<int32_t, ExtensionEntry> entries;
};

ExtensionTables g_Tables;

bool IsEngineOwned(const CExtensionPackage* package) {
    return package->owner != nullptr && std::strcmp(package->owner, kEnginePackageOwner) == 0;
}

// A file is a script file when the text after the last "." of its name begins with "kvl".
bool IsScriptFile(const CExtensionFile* file) {
    // Only three characters after the last dot count: "a.kvlx" is a script file, "a.kvl.so" is
    // native, and so is a file with no name or no dot. The comparison is case-sensitive.
    const char* dot = file->fileName != nullptr ? std::strrchr(file->fileName, '.') : nullptr;
    return dot != nullptr && std::strncmp(dot + 1, "kvl", 3) == 0;
}

// The packages that are set up, with their files, in order.
template <typename Visit> void ForEachNativeFile(Visit visit) {
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr || IsEngineOwned(package)) continue;
        // The constness is cast away because set-up stores the package in the non-const back
        // pointer of each function.
        for (int32_t f = 0; f < package->fileCount; ++f)
            if (package->files[f] != nullptr && !IsScriptFile(package->files[f]))
                visit(const_cast<CExtensionPackage*>(package), package->files[f]);
    }
}

// Defines the initialiser like any other native function, with no arguments, to get its address
// from the table. A library without a usable entry is skipped, with no error raised here.
void CallInitialiser(const CExtensionFile* file) {
    const int32_t slot = DLL_Define(file->fileName, kQXExtensionInitialiseName, 0, 0, nullptr, false);
    const DLL_RFunction* record = DLL_GetFunction(slot);
    if (record == nullptr || record->entry == nullptr) return;
    // The table lives only for the call: the library copies what it keeps.
    QXRunnerInterface table;
    Extension_FillRunnerInterface(&table);
    reinterpret_cast<QXExtensionInitialiseFunction>(record->entry)(&table, sizeof table);
}

const char* EmptyToNull(const char* text) {
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The initialisation or finalisation walk: name picks the file's function name.
bool RunFileFunctions(const char* (*nameOf)(const CExtensionFile*), int32_t object, const char* message) {
    // Engine-owned packages and script files take part here, unlike in ForEachNativeFile. The
    // first failure ends the walk, so the files after it do not run.
    const ExtensionServices& services = Extension_Services();
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f) {
            const CExtensionFile* file = package->files[f];
            const char* name = file != nullptr ? EmptyToNull(nameOf(file)) : nullptr;
            if (name == nullptr) continue;
            // Each function gets a new instance of its own, passed as both self and other; it is
            // null when no service is installed.
            QXObjectBase* self =
                services.createInstance != nullptr ? services.createInstance(object) : nullptr;
            // The destructor removes the instance on every way out: continue, return or an
            // exception. A local struct cannot use the function's local variables, so it fetches
            // the services again.
            struct Removal {
                QXObjectBase* instance;
                ~Removal() {
                    const ExtensionServices& services = Extension_Services();
                    if (instance != nullptr && services.destroyInstance != nullptr)
                        services.destroyInstance(instance);
                }
            } removal{self};
            RValue result;
            RValue_SetUndefined(&result);
            // A script wins over a native function: for the name "start" the script looked for is
            // "kvl_Script_start".
            const std::string scriptName = std::string("kvl_Script_") + name;
            const int32_t script = Script_FindIndexByName(scriptName.c_str());
            if (script >= 0) {
                ScriptArguments arguments{0, nullptr};
                const bool ran = Script_Perform(script, self, self, 0, &result, &arguments);
                RValue_FreeAndSetUndefined(&result);
                if (!ran) {
                    Code_RaiseErrorText(Code_LastErrorText());
                    return false;
                }
                continue;
            }
            // The search covers the whole package, so a file may name a function that another file
            // of the package holds.
            const CExtensionFunction* function = Extension_PackageFindFunction(package, name);
            if (function == nullptr) {
                Code_RaiseError(message, name);
                return false;
            }
            Extension_CallById(self, self, function->id, 0, nullptr, &result);
            RValue_FreeAndSetUndefined(&result);
        }
    }
    return true;
}

} // namespace

void Extension_Setup() {
    // Entries of an earlier game must go first, or their ids would still be callable.
    g_Tables = ExtensionTables{};
    ForEachNativeFile([](CExtensionPackage* package, const CExtensionFile* file) {
        for (int32_t i = 0; i < file->functionCount; ++i) {
            CExtensionFunction* function = file->functions[i];
            function->package = package;
            if (function->id > g_Tables.highestId) g_Tables.highestId = function->id;
            // Marks the string arguments: kinds 1, 2, 1 give true, false, true. The one extra
            // element stays false.
            bool mask[DLL_MAX_ARGUMENTS + 1] = {};
            for (int32_t k = 0; k < DLL_MAX_ARGUMENTS; ++k)
                mask[k] = function->argumentKinds[k] == 1;
            // If two functions declare the same id, the later one overwrites the entry. kind is
            // written last, so if DLL_Define throws, a new entry stays EXTENSION_NONE and
            // Extension_CallById refuses it.
            ExtensionEntry& entry = g_Tables.entries[function->id];
            entry.nativeIndex =
                DLL_Define(file->fileName, function->externalName, function->callingConvention != 12,
                           function->argumentCount, mask, function->returnKind == 1);
            entry.kind = EXTENSION_NATIVE;
        }
        // Runs after the file's own functions are defined and before the next file's.
        CallInitialiser(file);
    });
}

// Only the id map is dropped; slots already defined in the native function table are not touched
// here.
void Extension_FreeSetup() {
    g_Tables = ExtensionTables{};
}

bool Extension_CallById(QXObjectBase* self, QXObjectBase* other, int32_t n, int32_t argc, RValue* args,
                        RValue* result) {
    if (n < 0 || n > g_Tables.highestId) return false;
    const auto found = g_Tables.entries.find(n);
    if (found == g_Tables.entries.end() || found->second.kind != EXTENSION_NATIVE) return false;
    Extension_CallDLL(self, other, found->second.nativeIndex, argc, args, result);
    return true;
}

bool Extension_Initialize() {
    return RunFileFunctions([](const CExtensionFile* file) -> const char* { return file->initFunctionName; },
                            -1, "Could not locate initialization function %s");
}

bool Extension_CallFinalFunctions() {
    return RunFileFunctions([](const CExtensionFile* file) -> const char* { return file->finalFunctionName; },
                            0, "Could not locate finalization function %s");
}

// The index counts empty slots too: with slot 0 empty, a package in slot 1 answers 1.
int32_t Extension_FindPackage(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package != nullptr && package->name != nullptr && std::strcmp(package->name, name) == 0) return p;
    }
    return -1;
}

CExtensionFunction* Extension_PackageFindFunction(const CExtensionPackage* package, const char* name) {
    if (package == nullptr || name == nullptr) return nullptr;
    for (int32_t f = 0; f < package->fileCount; ++f) {
        const CExtensionFile* file = package->files[f];
        for (int32_t i = 0; file != nullptr && i < file->functionCount; ++i)
            if (file->functions[i]->name != nullptr && std::strcmp(file->functions[i]->name, name) == 0)
                return file->functions[i];
    }
    return nullptr;
}

CExtensionOption* Extension_PackageFindOption(const CExtensionPackage* package, const char* name) {
    if (package == nullptr || name == nullptr) return nullptr;
    // Option slots need no null check, because the loader keeps a default record in an empty slot;
    // its null name matches nothing.
    for (int32_t i = 0; i < package->optionCount; ++i)
        if (package->options[i]->name != nullptr && std::strcmp(package->options[i]->name, name) == 0)
            return package->options[i];
    return nullptr;
}
