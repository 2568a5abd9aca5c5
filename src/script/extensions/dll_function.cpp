/*
 * Loads native libraries from the game's folder, keeps a table of the functions defined in them
 * and calls those functions for scripts. DLL_Define opens the library or reuses its module, finds
 * the entry and answers a slot number, which Extension_CallDLL later takes. Functions of one
 * library share one open module, so DLL_Free closes it once and empties the module of each record
 * on that path. Records outlive that, and a new definition fills the same slot again. DLL_FreeAll
 * ends it all, after which old slot numbers mean nothing.
 */
#include "script/extensions/dll_function.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "platform/files/platform_files.h"
#include "platform/system/native_library.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/dll_call_forms.h"
#include "script/extensions/runner_interface.h"
#include "script/extensions/runner_interface_fill.h"
#include "storage/game_paths.h"
#include "storage/save_path.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The table is indexed by slot number. Slots below g_Count are in use, and those from there up to
// g_Capacity hold null. Records are not moved or removed before DLL_FreeAll, so a slot number
// stays good until then.
DLL_RFunction** g_Functions = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;

// The path last inspected and what inspection said of it.
std::string g_InspectedPath;
std::string g_InspectionText;

// The names tried for a library of a stem: prefix + stem + suffix.
struct Variant {
    const char* prefix;
    const char* suffix;
};
// Tried in this order: "foo.so" leads to "libfoo.so", "foo_x64.so", "libfoo_x64.so" and so on, and
// the first that opens wins.
constexpr Variant kVariants[] = {{"lib", ".so"},     {"", "_x64.so"},   {"lib", "_x64.so"}, {"", "_arm.so"},
                                 {"lib", "_arm.so"}, {"", "_arm64.so"}, {"lib", "_arm64.so"}};

// A bare file name: no folder part, and not a name of the folder itself or its parent.
bool IsBareName(const char* name) {
    // Both kinds of slash are refused, so "sub/a.so" and "sub\a.so" both fail, as do a null and an
    // empty name.
    return name != nullptr && name[0] != '\0' && std::strpbrk(name, "/\\") == nullptr &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Makes room for one more record, five slots at a time. When memory is refused the globals are
// unchanged, so the table stays usable.
bool Grow() {
    if (g_Count < g_Capacity) return true;
    const int32_t capacity = g_Count + 5;
    auto* grown = static_cast<DLL_RFunction**>(MemoryManager_Realloc(
        g_Functions, sizeof(DLL_RFunction*) * static_cast<size_t>(capacity), __FILE__, __LINE__));
    if (grown == nullptr) return false;
    // DLL_GetFunction accepts slots up to the capacity, so the new ones must read as null before
    // they are used.
    for (int32_t i = g_Capacity; i < capacity; ++i)
        grown[i] = nullptr;
    g_Functions = grown;
    g_Capacity = capacity;
    return true;
}

// A record and the two texts it owns.
struct RecordDeleter {
    // The texts come from the memory manager and the record from new, so each goes back its own
    // way. The module is not closed here: DLL_Free has to run first.
    void operator()(DLL_RFunction* record) const {
        MemoryManager_Free(record->libraryPath);
        MemoryManager_Free(record->functionName);
        delete record;
    }
};
using RecordPtr = std::unique_ptr<DLL_RFunction, RecordDeleter>;

// A new record of the path and function with its entry; null when memory for its texts is refused
// (reported as out of memory).
RecordPtr NewRecord(const std::string& path, const char* function, void* module, void* entry,
                    int32_t decoration) {
    RecordPtr record(new DLL_RFunction);
    record->libraryPath = VM_StrDup(path.c_str());
    record->functionName = VM_StrDup(function);
    // Tested only after both texts are set, because the null return runs the deleter, which reads
    // both pointers.
    if (record->libraryPath == nullptr || record->functionName == nullptr) return nullptr;
    record->module = module;
    record->entry = entry;
    record->decoration = decoration;
    return record;
}

// Whether a defined function holds the module (a module that none holds was opened for this call).
bool ModuleHeld(const void* module) {
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Functions[i] != nullptr && g_Functions[i]->module == module) return true;
    return false;
}

// The last used slot of the library path and function name, or -1.
int32_t FindSlot(const std::string& path, const char* function) {
    // Records whose library was freed count too. That is how a function defined again gets its old
    // slot back.
    for (int32_t i = g_Count - 1; i >= 0; --i) {
        const DLL_RFunction* record = g_Functions[i];
        if (record != nullptr && path == record->libraryPath && std::strcmp(record->functionName, function) == 0)
            return i;
    }
    return -1;
}

// The module that a defined function of the library path still holds (any of them: the library is
// loaded once however many of its functions are defined again after it was freed), or null.
void* LoadedModule(const std::string& path) {
    for (int32_t i = g_Count - 1; i >= 0; --i) {
        const DLL_RFunction* record = g_Functions[i];
        if (record != nullptr && record->module != nullptr && path == record->libraryPath) return record->module;
    }
    return nullptr;
}

void* OpenVariants(const std::string& folder, const char* library) {
    // The stem ends at the first dot, so "my.lib.so" is tried as "libmy.so" and so on. A name
    // without a dot has no variants.
    const char* dot = std::strchr(library, '.');
    if (dot == nullptr) return nullptr;
    const std::string stem(library, static_cast<size_t>(dot - library));
    for (const Variant& variant : kVariants) {
        const std::string name = folder + variant.prefix + stem + variant.suffix;
        // No error text is asked for, so the message in DLL_LoadLibrary tells why the exact name
        // failed, not the last variant.
        if (void* module = Platform_OpenLibrary(name.c_str(), nullptr)) return module;
    }
    return nullptr;
}

// The four callbacks of a "RegisterCallbacks" function.
using RegisterCallbacksFunction = void (*)(void*, void*, void*, void*);

// The callbacks are passed by position, so their order is part of the contract with the library.
// The table itself may be local, as only the pointers in it are handed over.
void HandCallbacks(void* entry) {
    QXRunnerInterface table{};
    Extension_FillRunnerInterface(&table);
    reinterpret_cast<RegisterCallbacksFunction>(entry)(
        reinterpret_cast<void*>(table.AsyncPostMap), reinterpret_cast<void*>(table.MapFromPairs),
        reinterpret_cast<void*>(table.MapAddReal), reinterpret_cast<void*>(table.MapAddText));
}

// A number argument: the kinds that read as numbers, else 0.
double NumberOf(const RValue* args, int32_t i) {
    switch (RValue_GetKind(&args[i])) {
    case RVK_NUMBER:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
        // hazards: no-script: these kinds convert without script code.
        return Arg_GetReal(args, i);
    default:
        return 0;
    }
}

// A text argument: a string's text (null without storage), a pointer's address, else null.
const char* TextOf(const RValue* arg) {
    // The text is not copied: the pointer is borrowed from the argument and serves only for the
    // length of the call.
    switch (RValue_GetKind(arg)) {
    case RVK_STRING:
        return arg->str != nullptr ? arg->str->text : nullptr;
    case RVK_PTR:
        return static_cast<const char*>(arg->ptr);
    default:
        return nullptr;
    }
}

using SignatureFunction = void (*)(RValue&, QXObjectBase*, QXObjectBase*, int, RValue*);

} // namespace

DLL_RFunction* DLL_GetFunction(int32_t slot) {
    // Checked against the capacity, not the count; slots not yet used hold null and so answer null
    // as well.
    return slot >= 0 && slot < g_Capacity ? g_Functions[slot] : nullptr;
}

int32_t DLL_FunctionCount() {
    return g_Count;
}

void* DLL_LoadLibrary(const char* library, const char* function, bool reuse, std::string* pathOut) {
    if (!IsBareName(library)) {
        DebugConsole().Output(
            "DLL_LoadLibrary: \"%s\" for function \"%s\" refused: libraries are named by their "
            "file name in the game's folder\n",
            library != nullptr ? library : "", function != nullptr ? function : "");
        return nullptr;
    }
    const std::string path = DLL_LibraryPath(library);
    if (path.empty()) {
        ReleaseConsole().Output("DLL_LoadLibrary: no game folder to load \"%s\" for function \"%s\" from\n",
                                library, function != nullptr ? function : "");
        return nullptr;
    }
    // The path is the folder followed by the library name, so cutting the name's length off the
    // end leaves the folder: "/game/foo.so" less 6 characters is "/game/".
    const std::string folder = path.substr(0, path.size() - std::strlen(library));
    // Only libraries shipped with the game load: where the game's folder is also its save area (a game
    // without a name run from its own folder) any file there may be one the game wrote.
    if (LoadSave_InsideSaveArea(folder.c_str())) {
        ReleaseConsole().Output("DLL_LoadLibrary: \"%s\" for function \"%s\" refused: the game's folder is "
                                "its save area, where the game writes\n",
                                library, function != nullptr ? function : "");
        return nullptr;
    }
    // Set before loading, so the caller has the path even when the load fails. The refusals above
    // leave pathOut as it was.
    if (pathOut != nullptr) *pathOut = path;
    if (reuse) {
        // A module found here has not been opened again, so it must not be closed for this call;
        // DLL_Define finds that out through ModuleHeld.
        if (void* module = LoadedModule(path)) return module;
    }
    std::string error;
    void* module = Platform_OpenLibrary(path.c_str(), &error);
    if (module == nullptr) module = OpenVariants(folder, library);
    if (module != nullptr) return module;
    // The file is inspected only when the path differs from the last one, so a library with many
    // functions that fails to load is not read again for each of them.
    if (path != g_InspectedPath) {
        g_InspectedPath = path;
        g_InspectionText = DLL_InspectFile(path.c_str());
    }
    ReleaseConsole().Output("dlopen(\"%s\") for function \"%s\" failed (\"%s\")%s%s\n", path.c_str(),
                            function != nullptr ? function : "", error.empty() ? "?" : error.c_str(),
                            g_InspectionText.empty() ? "" : ". ", g_InspectionText.c_str());
    return nullptr;
}

void* DLL_FindProc(void* module, const char* libraryPath, const char* function, int32_t* decoration,
                   int32_t argumentCount, const bool* stringMask) {
    // The plain name comes first, so a library that exports both forms is called with numbers and
    // texts.
    if (void* entry = Platform_FindLibrarySymbol(module, function)) {
        *decoration = DLL_PLAIN;
        return entry;
    }
    // The C++ symbol name of a function with the parameters of SignatureFunction, with the name's
    // length in front: "foo" gives "_Z3fooR6RValueP9CInstanceS2_iPS_". The class names in it
    // belong to the library's side and must stay as they are, or the lookup fails.
    const std::string signature =
        "_Z" + std::to_string(std::strlen(function)) + function + "R6RValueP9CInstanceS2_iPS_";
    if (void* entry = Platform_FindLibrarySymbol(module, signature.c_str())) {
        *decoration = DLL_SIGNATURE;
        return entry;
    }
    if (stringMask != nullptr) {
        std::string kinds;
        // Lists 1 for a text and 0 for a number, as in [1, 0], and stops at the limit whatever
        // count was passed. Without a mask the failure is not reported here.
        for (int32_t i = 0; i < argumentCount && i < DLL_MAX_ARGUMENTS; ++i)
            kinds += (i > 0 ? ", " : "") + std::to_string(stringMask[i] ? 1 : 0);
        ReleaseConsole().Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n",
                                function, libraryPath, kinds.c_str());
    }
    return nullptr;
}

// Answers the function's slot, or -1 when the definition is refused. The checks on the count come
// first, so a refused signature loads no library. Defining a function that is already live keeps
// its slot and entry and only replaces the argument count, flags and return type.
int32_t DLL_Define(const char* library, const char* function, int32_t, int32_t argumentCount,
                   const bool* stringMask, bool returnsString) {
    if (function == nullptr) return -1;
    // The record's flags and the arrays of a call have room for DLL_MAX_ARGUMENTS, so this limit
    // protects both.
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        DebugConsole().Output(
            "ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", function,
            argumentCount);
        return -1;
    }
    // DLL_CallForm has mixed forms only up to 4 arguments; above that it would ignore the text
    // flags.
    if (argumentCount > 4 && stringMask != nullptr) {
        for (int32_t i = 0; i < argumentCount; ++i)
            if (stringMask[i]) {
                DebugConsole().Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and "
                                      "they are not all numbers\n",
                                      function);
                return -1;
            }
    }
    std::string path;
    void* module = DLL_LoadLibrary(library, function, true, &path);
    if (module == nullptr) return -1;
    // A module opened for a definition that fails (also by an exception) is closed again, so that
    // DLL_Free's one close unloads the library.
    struct OpenedModule {
        void* module;
        ~OpenedModule() {
            if (module != nullptr) Platform_CloseLibrary(module);
        }
    } opened{ModuleHeld(module) ? nullptr : module};
    // Comes after the ModuleHeld test above, which has to see the table before this definition
    // puts the module into it.
    int32_t slot = FindSlot(path, function);
    if (slot >= 0 && g_Functions[slot]->module == nullptr) {
        // Defined again after its library was freed: the slot takes the library loaded now.
        int32_t decoration = DLL_PLAIN;
        // The old entry address belonged to the closed library, so it is looked up anew. The
        // record changes only once that succeeds; on failure the slot stays empty and the module
        // is closed.
        void* entry = DLL_FindProc(module, path.c_str(), function, &decoration, argumentCount, stringMask);
        if (entry == nullptr) return -1;
        DLL_RFunction* record = g_Functions[slot];
        record->module = module;
        record->entry = entry;
        record->decoration = decoration;
    }
    if (slot < 0) {
        int32_t decoration = DLL_PLAIN;
        void* entry = DLL_FindProc(module, path.c_str(), function, &decoration, argumentCount, stringMask);
        if (entry == nullptr) return -1;
        // The record is made whole before it is listed.
        RecordPtr record = NewRecord(path, function, module, entry, decoration);
        // Memory refused with a null answer fails the definition as a raised refusal does: a function
        // left undefined would only show as missing at its first call.
        if (record == nullptr || !Grow()) throw std::bad_alloc();
        // With the slot already there, nothing between releasing the record and counting it can
        // fail, so it is never left without an owner.
        slot = g_Count;
        g_Functions[slot] = record.release();
        ++g_Count;
    }
    // A record holds the module from here on. If the guard kept it, leaving the function would
    // close the library under that record.
    opened.module = nullptr;
    DLL_RFunction* record = g_Functions[slot];
    record->argumentCount = argumentCount;
    // Flags past the argument count are cleared too, so none remain from an earlier definition
    // with more arguments.
    for (int32_t i = 0; i < DLL_MAX_ARGUMENTS; ++i)
        record->stringFlags[i] = stringMask != nullptr && i < argumentCount && stringMask[i] ? 1 : 0;
    record->returnsString = returnsString ? 1 : 0;
    // Matches any function name that contains this text, and runs at each definition, also a
    // repeated one, so a library loaded again gets its callbacks again.
    if (std::strstr(function, "RegisterCallbacks") != nullptr) HandCallbacks(record->entry);
    return slot;
}

std::string DLL_LibraryPath(const char* name) {
    const char* folder = IO_GetGameFolder();
    if (!IsBareName(name) || folder == nullptr || folder[0] == '\0') return "";
    // Joined without a separator, so the folder text has to end with its own. An empty answer
    // stands for no usable path.
    return std::string(folder) + name;
}

// Closes the library once, however many records share it: with three functions on one path the
// first closes it and all three lose their module. The records keep their texts, so FindSlot still
// finds them.
void DLL_Free(const char* path) {
    if (path == nullptr) return;
    bool closed = false;
    for (int32_t i = 0; i < g_Count; ++i) {
        DLL_RFunction* record = g_Functions[i];
        if (record == nullptr || record->libraryPath == nullptr ||
            std::strcmp(record->libraryPath, path) != 0 || record->module == nullptr)
            continue;
        if (!closed) Platform_CloseLibrary(record->module);
        closed = true;
        // This alone marks the function as unloaded. The entry keeps its old address, so callers
        // must test the module before they use it.
        record->module = nullptr;
    }
}

void Extension_CallDLL(QXObjectBase* self, QXObjectBase* other, int32_t slot, int32_t argc, RValue* args,
                       RValue* result) {
    // Set first, so that each early return below answers the number 0.
    RValue_ReplaceWithReal(result, 0);
    const DLL_RFunction* record = DLL_GetFunction(slot);
    if (record == nullptr || record->module == nullptr || record->entry == nullptr) return;
    if (g_RunnerSettings.extensionsOff) return;
    // This form takes the arguments as they are and gets their number, so the declared count is
    // not compared.
    if (record->decoration == DLL_SIGNATURE) {
        reinterpret_cast<SignatureFunction>(record->entry)(*result, self, other, argc, args);
        return;
    }
    // The native function reads exactly the declared parameters, so any other count is not called.
    // It also keeps argc within the arrays below, as DLL_Define refuses more than 16.
    if (argc != record->argumentCount) return;
    double numbers[DLL_MAX_ARGUMENTS] = {};
    const char* texts[DLL_MAX_ARGUMENTS] = {};
    for (int32_t i = 0; i < argc; ++i) {
        // Both arrays are filled for each argument and the record's flags choose between them. A
        // string passed where a number is declared thus arrives as 0, and a number passed for a
        // text as null.
        numbers[i] = NumberOf(args, i);
        texts[i] = TextOf(&args[i]);
    }
    const DllResult answer =
        DLL_CallForm(record->entry, argc, record->stringFlags, numbers, texts, record->returnsString != 0);
    if (record->returnsString != 0)
        RValue_SetString(result, answer.text != nullptr ? answer.text : "");
    else
        RValue_SetReal(result, answer.number);
}

// Calls one function with one text argument without giving it a slot. Answers -1 when the library
// or the function is not found, else 0; what the function itself answers is dropped.
int32_t DLL_CallPreGraphicsInit(const char* file, const char* entry, const char* argument) {
    std::string path;
    // Asks for no reuse, so the library is opened here in its own right, apart from the modules
    // held by the slots.
    void* module = DLL_LoadLibrary(file, entry, false, &path);
    if (module == nullptr) return -1;
    const bool stringMask[DLL_MAX_ARGUMENTS] = {true};
    int32_t decoration = DLL_PLAIN;
    void* function = DLL_FindProc(module, path.c_str(), entry, &decoration, 1, stringMask);
    if (function == nullptr) return -1;
    const int32_t flags[DLL_MAX_ARGUMENTS] = {1};
    const double numbers[DLL_MAX_ARGUMENTS] = {};
    const char* texts[DLL_MAX_ARGUMENTS] = {argument != nullptr ? argument : ""};
    if (decoration == DLL_SIGNATURE) {
        RValue value;
        RValue_SetConstString(&value, texts[0]);
        RValue result;
        // The callee gets the result by reference, so it must be a valid value before the call.
        RValue_SetReal(&result, 0);
        reinterpret_cast<SignatureFunction>(function)(result, nullptr, nullptr, 1, &value);
        RValue_Free(&result);
        RValue_Free(&value);
    } else {
        DLL_CallForm(function, 1, flags, numbers, texts, false);
    }
    return 0;
}

// Takes the first name in the "|" list that is a regular file in the game's folder and tries only
// that one: if its load or call fails, later names are not tried. The message at the end appears
// only when no name matched.
void Extension_PreGraphicsInit(const char* fileList, const char* entry, const char* argument) {
    const std::string list = fileList != nullptr ? fileList : "";
    const char* folder = IO_GetGameFolder();
    size_t start = 0;
    // The last name ends at the list's size, which moves start one past it and ends the loop:
    // "a|b" runs with start 0 and 2 and stops at 4.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name.empty() || !IsBareName(name.c_str()) || folder == nullptr) continue;
        if (PlatformFiles_GetKind((std::string(folder) + name).c_str()) != PlatformFileKind::Regular)
            continue;
        DLL_CallPreGraphicsInit(name.c_str(), entry, argument);
        return;
    }
    DebugConsole().Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}

// Libraries are closed before the records go, because DLL_Free compares the paths stored in them.
// It empties the module of each record on a path, so the test here passes once per library.
void DLL_FreeAll() {
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Functions[i] != nullptr && g_Functions[i]->module != nullptr)
            DLL_Free(g_Functions[i]->libraryPath);
    for (int32_t i = 0; i < g_Capacity; ++i)
        if (g_Functions[i] != nullptr) RecordDeleter{}(g_Functions[i]);
    MemoryManager_Free(g_Functions);
    g_Functions = nullptr;
    // With both at 0, DLL_GetFunction answers null for any slot, and the next definition starts
    // again at slot 0.
    g_Count = g_Capacity = 0;
    g_InspectedPath.clear();
    g_InspectionText.clear();
}
