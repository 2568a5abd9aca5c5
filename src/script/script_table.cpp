/*
 * Keeps the table of script records that ids and names are resolved against. Script_Load first
 * drops the previous table, then fills two arrays of equal length from the data image, and any
 * failure goes through RefuseChunk, which leaves the table empty. Script_FindByName searches the
 * name array and turns a slot index into an id.
 */
#include "script/script_table.h"

#include "debug/console.h"
#include "runtime/memory_manager.h"
#include "script/code_function.h"
#include "script/compiled_code.h"

#include <cstring>

namespace {

constexpr char kCompiledPrefix[] = "kvl_Script_";
constexpr size_t kCompiledPrefixLength = sizeof(kCompiledPrefix) - 1;

// Two parallel arrays: the records and owned copies of their names (null for an empty slot).
CScript** g_Scripts = nullptr;
char** g_ScriptNames = nullptr;
int32_t g_ScriptCount = 0;
bool g_ScriptTableExists = false;

// Also works on a half-filled table, since unfilled slots are null; zeroing the count and pointers
// makes a second call harmless.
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

// A stored "kvl_Script_foo" answers to both "kvl_Script_foo" and "foo", but a stored "foo" does
// not answer to "kvl_Script_foo".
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
    // The count is logged before DeleteScripts resets it to 0.
    if (g_ScriptTableExists)
        ReleaseConsole().Output("Script_Init called with Script_Main_number %d\n", g_ScriptCount);
    DeleteScripts();
}

bool Script_Load(const DataImage& image, uint64_t bodyOffset, uint64_t bodySize) {
    DeleteScripts();
    g_ScriptTableExists = true;
    uint32_t count = 0;
    // The sum is done in 64 bits so that a huge count cannot wrap past the check; 3 scripts need 4
    // + 3 * 4 = 16 bytes.
    if (!DataImage_ReadList(image, bodyOffset, &count) || 4 + static_cast<uint64_t>(count) * 4 > bodySize)
        return RefuseChunk("the script list does not fit the chunk");
    // Keeps every script id below the extension ids.
    if (count > static_cast<uint32_t>(FUNCTION_ID_EXTENSION_BASE - FUNCTION_ID_SCRIPT_BASE))
        return RefuseChunk("more scripts than script ids");
    const size_t bytes = sizeof(void*) * count;
    g_Scripts = static_cast<CScript**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    g_ScriptNames = static_cast<char**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (count > 0 && (g_Scripts == nullptr || g_ScriptNames == nullptr)) return RefuseChunk("out of memory");
    // Set before the loop, so that a refusal midway deletes the records made so far.
    g_ScriptCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t recordOffset = 0;
        image.ReadU32(bodyOffset + 4 + 4 * static_cast<uint64_t>(i), &recordOffset);
        if (recordOffset == 0) continue;
        uint32_t nameOffset = 0;
        int32_t codeIndex = 0;
        if (!image.ReadU32(recordOffset, &nameOffset) || !image.ReadI32(recordOffset + 4, &codeIndex))
            return RefuseChunk("a script record lies outside the file");
        const char* name = image.Text(nameOffset);
        if (name == nullptr) return RefuseChunk("a script has no readable name");
        CScript* script = new CScript;
        script->name = name;
        script->codeIndex = codeIndex;
        g_Scripts[i] = script;
        g_ScriptNames[i] = VM_StrDup(name);
    }
    return true;
}

void Script_Free() {
    DeleteScripts();
    g_ScriptTableExists = false;
}

int32_t Script_Count() {
    return g_ScriptCount;
}

int32_t Script_FindByName(const char* text) {
    if (text == nullptr) return -1;
    // Searching from the end lets the last duplicate win: the same name in slots 2 and 5 gives
    // 100005.
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i)
        if (g_ScriptNames[i] != nullptr && NameMatches(g_ScriptNames[i], text))
            return FUNCTION_ID_SCRIPT_BASE + i;
    return -1;
}
