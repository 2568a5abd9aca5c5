#include "script/code/script_table.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/method_prototype.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "script/calls/argument_block.h"
#include "script/code/code.h"
#include "script/code/code_chunks.h"
#include "script/vm/compiled_calls.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr char kCompiledPrefix[] = "kvl_Script_";
constexpr size_t kCompiledPrefixLength = sizeof(kCompiledPrefix) - 1;

// Two parallel arrays: the records and owned copies of their names (null for an empty slot).
CScript** g_Scripts = nullptr;
char** g_ScriptNames = nullptr;
int32_t g_ScriptCount = 0;
bool g_ScriptTableExists = false;

CCode** g_GlobalInits = nullptr;
int32_t g_GlobalInitCount = 0;

int32_t IndexOf(int32_t indexOrId) {
    return indexOrId >= FUNCTION_ID_SCRIPT_BASE ? indexOrId - FUNCTION_ID_SCRIPT_BASE : indexOrId;
}

void FreeGlobalInits() {
    for (int32_t i = 0; i < g_GlobalInitCount; ++i)
        delete g_GlobalInits[i];
    MemoryManager_Free(g_GlobalInits);
    g_GlobalInits = nullptr;
    g_GlobalInitCount = 0;
}

// Makes and runs the global initialisers in order while the game has not been ended.
void RunGlobalInits(bool (*gameEnding)()) {
    FreeGlobalInits();
    const DataList& list = g_CodeChunks.globalInitScripts;
    if (list.count == 0 || g_CodeChunks.image == nullptr) return;
    g_GlobalInits =
        static_cast<CCode**>(MemoryManager_Alloc(sizeof(CCode*) * list.count, __FILE__, __LINE__, true));
    if (g_GlobalInits == nullptr) return;
    g_GlobalInitCount = static_cast<int32_t>(list.count);
    QXObjectBase* global = GC_GetGlobalObject();
    for (uint32_t i = 0; i < list.count && !gameEnding() && !g_CodeChunks.image->Failed(); ++i) {
        uint32_t codeIndex = 0;
        // The list's words were checked to lie inside the image when the chunk was read.
        (void)g_CodeChunks.image->View().ReadU32(list.first + 4 * static_cast<uint64_t>(i), &codeIndex);
        g_GlobalInits[i] = new CCode(static_cast<int32_t>(codeIndex), 0);
        RValue result{};
        result.kind = RVK_UNDEFINED;
        Code_Execute(global, global, g_GlobalInits[i], &result, 0);
        if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
    }
}

QXObjectBase* g_MethodObjectPrototype = nullptr;

// The root container that kept it went: it is no longer kept, so forget it.
void ForgetMethodObjectPrototype() {
    g_MethodObjectPrototype = nullptr;
}

// The "Object" prototype that method objects share, made on first use and kept by the root
// container (without one, each method object gets a prototype of its own).
QXObjectBase* MethodObjectPrototype() {
    if (g_MethodObjectPrototype != nullptr) return g_MethodObjectPrototype;
    GC_AddRootContainerListener(ForgetMethodObjectPrototype);
    QXObjectBase* prototype = Script_GetObjectPrototype();
    if (GC_GetRootContainer() == nullptr) return prototype;
    // Cached only while kept: a refusal fails this use, and the next one tries again.
    if (!GC_AddToRootContainer(prototype)) throw std::bad_alloc();
    g_MethodObjectPrototype = prototype;
    return prototype;
}

void DeleteScripts() {
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        delete g_Scripts[i];
        MemoryManager_Free(g_ScriptNames[i]);
    }
    MemoryManager_Free(g_Scripts);
    MemoryManager_Free(g_ScriptNames);
    g_Scripts = nullptr;
    g_ScriptNames = nullptr;
    g_ScriptCount = 0;
}

bool NameMatches(const char* stored, const char* text) {
    if (std::strcmp(stored, text) == 0) return true;
    return std::strncmp(stored, kCompiledPrefix, kCompiledPrefixLength) == 0 &&
           std::strcmp(stored + kCompiledPrefixLength, text) == 0;
}

bool RefuseChunk(const char* why) {
    DebugConsole().Output("Script_Load: SCPT chunk refused: %s\n", why);
    DeleteScripts();
    return false;
}

} // namespace

void Script_Init() {
    if (g_ScriptTableExists)
        ReleaseConsole().Output("Script_Init called with Script_Main_number %d\n", g_ScriptCount);
    DeleteScripts();
    VM_ForgetScriptCaches();
}

bool Script_Load(const DataImage& image, uint64_t bodyOffset, uint64_t bodySize) {
    DeleteScripts();
    g_ScriptTableExists = true;
    uint32_t count = 0;
    if (!DataImage_ReadList(image, bodyOffset, &count) || 4 + static_cast<uint64_t>(count) * 4 > bodySize)
        return RefuseChunk("the script list does not fit the chunk");
    if (count > static_cast<uint32_t>(FUNCTION_ID_EXTENSION_BASE - FUNCTION_ID_SCRIPT_BASE))
        return RefuseChunk("more scripts than script ids");
    const size_t bytes = sizeof(void*) * count;
    g_Scripts = static_cast<CScript**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    g_ScriptNames = static_cast<char**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (count > 0 && (g_Scripts == nullptr || g_ScriptNames == nullptr)) return RefuseChunk("out of memory");
    g_ScriptCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t recordOffset = 0;
        (void)image.ReadU32(bodyOffset + 4 + 4 * static_cast<uint64_t>(i), &recordOffset); // a listed word
        if (recordOffset == 0) continue;
        uint32_t nameOffset = 0;
        int32_t codeIndex = 0;
        if (!image.ReadU32(recordOffset, &nameOffset) || !image.ReadI32(recordOffset + 4, &codeIndex))
            return RefuseChunk("a script record lies outside the file");
        const char* name = image.Text(nameOffset);
        if (name == nullptr) return RefuseChunk("a script has no readable name");
        // A slot takes its record and its name together, so that every record has its name.
        auto script = std::make_unique<CScript>();
        script->name = name;
        script->codeIndex = codeIndex;
        char* ownName = VM_StrDup(name);
        if (ownName == nullptr) return RefuseChunk("out of memory");
        g_ScriptNames[i] = ownName;
        g_Scripts[i] = script.release();
    }
    return true;
}

void Script_Free() {
    ReleaseConsole().Output("Script_Free called with %d and global %d\n", g_ScriptCount, g_GlobalInitCount);
    DeleteScripts();
    FreeGlobalInits();
    VM_ForgetScriptCaches();
    g_ScriptTableExists = false;
}

CScript::~CScript() {
    delete code;
}

bool CScript::Link() {
    const int32_t index = codeIndex & 0x7FFFFFFF;
    if (g_CompiledCodeTable != nullptr) {
        compiledEntry = index < g_CompiledCodeCount ? &g_CompiledCodeTable[index] : nullptr;
        return true;
    }
    if (!g_CodeChunks.codePresent) return false;
    // The new record is made before the old one goes: a refusal leaves the script its code.
    CCode* linked = new CCode(codeIndex, 0);
    delete code;
    code = linked;
    // Copies of older byte code that overdraw the load's budget leave the script without its code.
    return !g_CodeChunks.image->Failed();
}

bool Script_Prepare(bool (*gameEnding)()) {
    // Made now so that it exists before any game code runs; without a root container to keep it
    // there is nothing to make it for.
    if (GC_GetRootContainer() != nullptr) Method_GetPrototype();
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        if (g_Scripts[i] == nullptr || g_Scripts[i]->Link()) continue;
        Code_RaiseError("COMPILATION ERROR in Script: %s\n%s", g_Scripts[i]->name, Code_LastErrorText());
        return false;
    }
    RunGlobalInits(gameEnding);
    // Copies of older byte code that overdrew the load's budget leave the game without its code.
    return g_CodeChunks.image == nullptr || !g_CodeChunks.image->Failed();
}

int32_t Script_GlobalInitCount() {
    return g_GlobalInitCount;
}

CCode* Script_GetGlobalInit(int32_t index) {
    return index >= 0 && index < g_GlobalInitCount ? g_GlobalInits[index] : nullptr;
}

CScript* Script_GetByIndex(int32_t index) {
    return index >= 0 && index < g_ScriptCount ? g_Scripts[index] : nullptr;
}

CScript* Script_GetByIndexOrId(int32_t indexOrId) {
    return Script_GetByIndex(IndexOf(indexOrId));
}

bool Script_Exists(int32_t indexOrId) {
    return Script_GetByIndexOrId(indexOrId) != nullptr;
}

int32_t Script_FindIndexByName(const char* text) {
    if (text == nullptr) return -1;
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
        if (g_ScriptNames[i] != nullptr && std::strcmp(g_ScriptNames[i], text) == 0) return i;
    return -1;
}

CScript* Script_FindByCode(const void* function) {
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        const CScript* script = g_Scripts[i];
        if (script != nullptr && script->compiledEntry != nullptr &&
            reinterpret_cast<const void*>(script->compiledEntry->script) == function)
            return g_Scripts[i];
    }
    return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex) {
    for (int32_t i = 0; i < g_ScriptCount; ++i)
        if (g_Scripts[i] != nullptr && g_Scripts[i]->code != nullptr &&
            g_Scripts[i]->code->index == codeIndex)
            return g_Scripts[i];
    return nullptr;
}

const char* Script_GetName(int32_t indexOrId) {
    const CScript* script = Script_GetByIndexOrId(indexOrId);
    if (script == nullptr) return "<undefined>";
    return Script_StripPrefix(g_ScriptNames[IndexOf(indexOrId)]);
}

const char* Script_StripPrefix(const char* name) {
    return std::strncmp(name, kCompiledPrefix, kCompiledPrefixLength) == 0 ? name + kCompiledPrefixLength
                                                                           : name;
}

bool Script_Perform(int32_t indexOrId, QXObjectBase* self, QXObjectBase* other, int32_t argumentCount,
                    RValue* result, const ScriptArguments* arguments) {
    CScript* script = Script_GetByIndexOrId(indexOrId);
    if (script == nullptr) return false;
    const CCode* code = script->code;
    if (code != nullptr &&
        (code->compiledEntry != nullptr || code->byteCode == nullptr || code->byteCode->size == 0))
        return true;
    if (code == nullptr && (script->compiledEntry == nullptr || script->compiledEntry->script == nullptr))
        return true;
    // Callers that pass no holder (layer, camera and time-line scripts) pass no arguments.
    RValue* const values = arguments != nullptr ? arguments->values : nullptr;
    const int32_t count = values != nullptr && argumentCount > 0 ? argumentCount : 0;
    // While the script runs, its arguments are the interpreter's current ones (argument_count and
    // argument0.. read them, from byte code and compiled code alike).
    struct CurrentArguments {
        uint8_t* savedArguments = g_VMArguments;
        int32_t savedCount = g_VMArgumentCount;
        ~CurrentArguments() {
            g_VMArguments = savedArguments;
            g_VMArgumentCount = savedCount;
        }
    } current;
    g_VMArguments = reinterpret_cast<uint8_t*>(values);
    g_VMArgumentCount = count;
    if (code != nullptr) {
        Code_ExecuteForResult(self, other, script->code, result, count);
        for (int32_t i = 0; i < count; ++i)
            RValue_FreeAndSetUndefined(&values[i]);
        return true;
    }
    // Compiled scripts take pointers to their arguments.
    ArgumentBlock<RValue*> block(count);
    RValue** const pointers = block.Data();
    if (pointers == nullptr) return true; // reported as out of memory; the script exists
    for (int32_t i = 0; i < count; ++i)
        pointers[i] = &values[i];
    script->compiledEntry->script(self, other, result, count, pointers);
    return true;
}

QXObjectBase* VM_CreateMethodObject() {
    QXObjectBase* method = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    method->className = "[[Method]]";
    method->flags |= OBJECT_EXTENSIBLE;
    method->getHook = JS_DefaultGet;
    method->prototype = MethodObjectPrototype();
    GC_WriteBarrier(method, method->prototype);
    // A method object the root set does not keep is left to the collector.
    if (!GC_AddToRootContainer(method)) throw std::bad_alloc();
    return method;
}

int32_t Script_Count() {
    return g_ScriptCount;
}

int32_t Script_FindByName(const char* text) {
    if (text == nullptr) return -1;
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
        if (g_ScriptNames[i] != nullptr && NameMatches(g_ScriptNames[i], text))
            return FUNCTION_ID_SCRIPT_BASE + i;
    return -1;
}
