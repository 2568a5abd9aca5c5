/*
 * Binds variable names to numeric ids and back: growable lists give the name for an id by
 * position, and one map gives the id for a name. Code_Variable_InitTables empties the map and two
 * of the lists, so it has to run before names are added; the older format's list is emptied by
 * Code_Variable_ResetOldNames instead. The adding functions look a name up first and take a new
 * position only when it is unknown. Lists and map hold separate copies of each text, so each frees
 * its own. The code locals form a table of their own, filled by Code_LoadLocalsNames and searched
 * by Code_LocalName.
 */
#include "runtime/registries/code_variable.h"

#include <cstring>

#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/variable_name_map.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/compiled_code.h"

int32_t g_InstanceVariableSlotCount = 0;
VariableNameList g_VariableNames;
VariableNameList g_LinkVariableNames;
VariableNameList g_OldVariableNames;
Variable_NameMap* g_VariableNameMap = nullptr;
CodeLocalsTable g_CodeLocals;

namespace {

constexpr int32_t kGrowthStep = 8;

// The map's keys are own copies: a replaced entry's copy is freed.
void FreeReplacedKey(const char* key, int32_t) {
    MemoryManager_Free(const_cast<char*>(key));
}

// The key copies are freed by hand before the map goes. The pointer becomes null so that NameMap
// makes a new map at the next use.
void FreeMap() {
    if (g_VariableNameMap == nullptr) return;
    g_VariableNameMap->ForEach([](const char* key, int32_t) { MemoryManager_Free(const_cast<char*>(key)); });
    delete g_VariableNameMap;
    g_VariableNameMap = nullptr;
}

// Makes the map on first use, so names can be added before Code_Variable_InitTables or after a
// free. Code_Variable_FindGlobal and Code_Variable_GetName test the pointer instead and never
// create a map.
Variable_NameMap& NameMap() {
    if (g_VariableNameMap == nullptr) g_VariableNameMap = new Variable_NameMap(128, FreeReplacedKey);
    return *g_VariableNameMap;
}

void FreeList(VariableNameList* list) {
    for (int32_t i = 0; i < list->count; ++i)
        MemoryManager_Free(list->items[i]);
    MemoryManager_Free(list->items);
    *list = VariableNameList{};
}

// Never shrinks. The result of the reallocation is kept apart until it is known to be good, so a
// refusal leaves the list as it was. New entries are set to null because StoreAt can raise the
// count past entries nobody has filled, and null is what marks a hole.
bool Reserve(VariableNameList* list, int32_t capacity) {
    if (capacity <= list->capacity) return true;
    void* grown = MemoryManager_Realloc(list->items, sizeof(char*) * capacity, __FILE__, __LINE__);
    if (grown == nullptr) return false;
    list->items = static_cast<char**>(grown);
    for (int32_t i = list->capacity; i < capacity; ++i)
        list->items[i] = nullptr;
    list->capacity = capacity;
    return true;
}

// Owns name only on success; after -1 the caller still has to free it.
int32_t Append(VariableNameList* list, char* name, int32_t step) {
    if (list->count == list->capacity && !Reserve(list, list->capacity + step)) return -1;
    list->items[list->count] = name;
    return list->count++;
}

int32_t Search(const VariableNameList& list, const char* name) {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] != nullptr && std::strcmp(list.items[i], name) == 0) return i;
    return -1;
}

// An own name copy that is freed unless taken, so that a refusal (answered with null or raised) leaves
// no copy behind.
class COwnedName {
  public:
    explicit COwnedName(const char* name) : m_copy(VM_StrDup(name)) {}
    ~COwnedName() { MemoryManager_Free(m_copy); }
    COwnedName(const COwnedName&) = delete;
    COwnedName& operator=(const COwnedName&) = delete;
    char* Get() const { return m_copy; }
    // Emptying m_copy leaves the destructor nothing to free, so the copy now belongs to the
    // caller.
    char* Take() {
        char* copy = m_copy;
        m_copy = nullptr;
        return copy;
    }

  private:
    char* m_copy;
};

// The position VariableNameList_Add would give the next name (reuseEmpty) or Append's.
int32_t NextPosition(const VariableNameList& list, bool reuseEmpty) {
    // With firstFree 2, count 5 and entry 3 null the answer is 3; with no null entry it is 5, the
    // append position.
    if (reuseEmpty)
        for (int32_t i = list.firstFree; i < list.count; ++i)
            if (list.items[i] == nullptr) return i;
    return list.count;
}

// Adds name at a new position of g_VariableNames and to the map, whole or not at all: every request
// (the list's room, the two copies, the map's growth) is made before anything changes, so a refused
// one leaves the name unregistered and no copy kept. -1 when memory runs out.
int32_t AddVariable(const char* name, bool reuseEmpty) {
    VariableNameList& list = g_VariableNames;
    const int32_t n = NextPosition(list, reuseEmpty);
    // Only an append can need room: a hole lies below the count and so below the capacity.
    if (n == list.capacity && !Reserve(&list, list.capacity + kGrowthStep)) return -1;
    COwnedName entry(name);
    if (entry.Get() == nullptr) return -1;
    COwnedName key(name);
    if (key.Get() == nullptr) return -1;
    const int32_t id = kVariableIdBase + n;
    // The last step that can fail. Until the two Take calls both copies belong to their
    // COwnedName, so returning here frees them and the list is still unchanged.
    if (!NameMap().Insert(key.Get(), id)) return -1;
    key.Take();
    list.items[n] = entry.Take();
    // Filling a hole leaves the count alone. firstFree may move to n + 1 because NextPosition
    // found no null entry before n; an append without reuseEmpty leaves it behind, which costs a
    // longer search but keeps its rule.
    if (n == list.count) ++list.count;
    if (reuseEmpty) list.firstFree = n + 1;
    return id;
}

} // namespace

int32_t VariableNameList_Add(VariableNameList* list, char* name) {
    for (int32_t i = list->firstFree; i < list->count; ++i) {
        if (list->items[i] == nullptr) {
            list->items[i] = name;
            list->firstFree = i + 1;
            return i;
        }
    }
    // No hole was found, so the search start moves to the end even if the append then fails, and
    // the next call does not scan the same entries again.
    list->firstFree = list->count;
    const int32_t at = Append(list, name, kGrowthStep);
    if (at >= 0) list->firstFree = at + 1;
    return at;
}

void Code_Variable_InitTables(int32_t linkNames, int32_t variableNames) {
    FreeList(&g_LinkVariableNames);
    FreeList(&g_VariableNames);
    // Reserving ahead only saves regrowth. A refusal is not reported, since adding a name asks for
    // room again.
    if (linkNames > 0) Reserve(&g_LinkVariableNames, linkNames);
    if (variableNames > 0) Reserve(&g_VariableNames, variableNames);
    FreeMap();
    NameMap();
}

// The map is asked before the built-ins, so a mapped name wins over a built-in of the same name; a
// negative id in the map counts as not found. A new name goes to the end and holes stay open: with
// 12 entries counted it gets id 100012.
int32_t Code_Variable_FindOrAddInstance(const char* name) {
    int32_t id = -1;
    if (NameMap().Find(name, &id) && id >= 0) return id;
    id = Variable_BuiltIn_Find(name);
    if (id >= 0) return id;
    return AddVariable(name, false);
}

int32_t Code_Variable_FindOrAdd(const char* name) {
    int32_t id = -1;
    if (NameMap().Find(name, &id)) return id;
    id = Variable_BuiltIn_Find(name);
    if (id >= 0) return id;
    return AddVariable(name, true);
}

// Asks the built-ins first and then searches the list itself; the name map is neither read nor
// changed. The list grows by one entry when full, so reserving through Code_Variable_ResetOldNames
// saves a reallocation per name.
int32_t Code_Variable_FindOrAddGlobal(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t found = Search(g_OldVariableNames, name);
    if (found >= 0) return kVariableIdBase + found;
    char* copy = VM_StrDup(name);
    const int32_t n = copy == nullptr ? -1 : Append(&g_OldVariableNames, copy, 1);
    if (n < 0) {
        MemoryManager_Free(copy);
        return -1;
    }
    return kVariableIdBase + n;
}

void Code_Variable_AddName(const char* name, int32_t id) {
    COwnedName copy(name);
    if (copy.Get() != nullptr && NameMap().Insert(copy.Get(), id)) copy.Take();
}

int32_t Code_Variable_FindGlobal(const char* name) {
    int32_t id = -1;
    if (g_VariableNameMap == nullptr || !g_VariableNameMap->Find(name, &id)) return -1;
    return id;
}

int32_t Code_Variable_FindGlobalOrMinus1(const char* name) {
    return Code_Variable_FindGlobal(name);
}

// Built-ins win here, the reverse of Code_Variable_FindOrAdd, where the map comes first.
int32_t Code_Variable_Find(const char* name, int kind) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Code_Variable_FindGlobal(name);
    return -1;
}

const char* Code_Variable_GetName(int32_t id) {
    if (id < kVariableIdBase) return Variable_BuiltIn_GetName(id);
    const int32_t n = id - kVariableIdBase;
    // The same id can stand in either list, and the byte-code version decides which one names it:
    // 100007 is entry 7 of the list chosen.
    if (g_ByteCodeVersion < 15)
        return n < g_OldVariableNames.count ? g_OldVariableNames.items[n] : "<unknown variable>";
    if (n < g_VariableNames.count) return g_VariableNames.items[n];
    // An id past the list can still have been mapped by Code_Variable_AddName, so the whole map is
    // searched by value and the first key met is the answer. The text returned is the map's own
    // copy and lives only as long as that entry.
    const char* name = nullptr;
    if (g_VariableNameMap != nullptr) {
        g_VariableNameMap->ForEach([&](const char* key, int32_t value) {
            if (value == id && name == nullptr) name = key;
        });
    }
    return name != nullptr ? name : "<unknown variable>";
}

namespace {

// Also cleans up after a load that stopped halfway: the loader raises each count before it fills
// the entry, so whatever was allocated so far is reached.
void FreeCodeLocals() {
    for (int32_t i = 0; i < g_CodeLocals.count; ++i) {
        CodeLocals& entry = g_CodeLocals.entries[i];
        MemoryManager_Free(entry.codeName);
        for (int32_t j = 0; j < entry.localCount; ++j)
            MemoryManager_Free(entry.localNames[j]);
        MemoryManager_Free(entry.localNames);
    }
    MemoryManager_Free(g_CodeLocals.entries);
    g_CodeLocals = CodeLocalsTable{};
}

// Reads the little-endian u32 at offset, or fails when it lies outside the part.
bool ReadU32(const uint8_t* part, size_t size, size_t offset, uint32_t* out) {
    // Testing offset first keeps size - offset from wrapping. With size 10 and offset 7 only 3
    // bytes are left, so the read fails.
    if (offset > size || size - offset < 4) return false;
    *out = static_cast<uint32_t>(part[offset]) | static_cast<uint32_t>(part[offset + 1]) << 8 |
           static_cast<uint32_t>(part[offset + 2]) << 16 | static_cast<uint32_t>(part[offset + 3]) << 24;
    return true;
}

// A copy of the text at offset in the image; offset 0 gives null. False when the text does not end
// inside the image.
bool CopyName(const uint8_t* image, size_t imageSize, uint32_t offset, CDataImage* budget, char** out) {
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= imageSize) return false;
    // The search for the NUL stops at the image's end, so VM_StrDup below is sure to find a
    // terminator. The length includes the NUL: a 5-character name is charged as 6 bytes. Running
    // out of budget or memory also answers false.
    const void* end = std::memchr(image + offset, 0, imageSize - offset);
    if (end == nullptr) return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (image + offset)) + 1;
    if (budget != nullptr && !budget->Draw(length, "a code local's name")) return false;
    *out = VM_StrDup(reinterpret_cast<const char*>(image + offset));
    return *out != nullptr;
}

} // namespace

bool Code_LoadLocalsNames(const uint8_t* part, size_t partSize, const uint8_t* image, size_t imageSize,
                          CDataImage* budget) {
    FreeCodeLocals();
    uint32_t count = 0;
    // The read above proved partSize is at least 4, so the subtraction cannot wrap. A part of 20
    // bytes can hold at most 2 entries.
    if (!ReadU32(part, partSize, 0, &count)) return false;
    // Every entry takes at least 8 bytes, which bounds the count before anything is allocated.
    if (count > (partSize - 4) / 8) return false;
    if (count == 0) return true;
    // The entries must start out zeroed, because FreeCodeLocals also visits an entry whose header
    // could not be read.
    g_CodeLocals.entries =
        static_cast<CodeLocals*>(MemoryManager_Alloc(sizeof(CodeLocals) * count, __FILE__, __LINE__, true));
    if (g_CodeLocals.entries == nullptr) return false;
    size_t offset = 4;
    for (uint32_t i = 0; i < count; ++i) {
        CodeLocals& entry = g_CodeLocals.entries[i];
        g_CodeLocals.count = static_cast<int32_t>(i + 1);
        uint32_t localCount = 0, nameOffset = 0;
        // An entry is a local count and a name offset, then 8 bytes per local. The order of the
        // tests matters: the two reads prove that 8 bytes are left, so partSize - offset - 8
        // cannot wrap. At offset 4 of a 28-byte part, at most 2 locals fit.
        if (!ReadU32(part, partSize, offset, &localCount) ||
            !ReadU32(part, partSize, offset + 4, &nameOffset) || localCount > (partSize - offset - 8) / 8 ||
            !CopyName(image, imageSize, nameOffset, budget, &entry.codeName)) {
            FreeCodeLocals();
            return false;
        }
        offset += 8;
        if (localCount > 0) {
            entry.localNames = static_cast<char**>(
                MemoryManager_Alloc(sizeof(char*) * localCount, __FILE__, __LINE__, true));
            if (entry.localNames == nullptr) {
                FreeCodeLocals();
                return false;
            }
        }
        for (uint32_t j = 0; j < localCount; ++j) {
            entry.localCount = static_cast<int32_t>(j + 1);
            uint32_t localName = 0;
            // The result needs no test: localCount was checked against the bytes left, so each
            // pair lies inside the part.
            ReadU32(part, partSize, offset + 4, &localName); // the local index at offset is not kept
            if (!CopyName(image, imageSize, localName, budget, &entry.localNames[j])) {
                FreeCodeLocals();
                return false;
            }
            offset += 8;
        }
    }
    return true;
}

// The first entry with the code's name decides, even if it lacks the slot. Entries whose name
// offset was 0 have a null name and are passed over.
const char* Code_LocalName(const char* codeName, int32_t index) {
    if (codeName == nullptr || index < 0) return "<unknown variable>";
    for (int32_t i = 0; i < g_CodeLocals.count; ++i) {
        const CodeLocals& entry = g_CodeLocals.entries[i];
        if (entry.codeName == nullptr || std::strcmp(entry.codeName, codeName) != 0) continue;
        if (index < entry.localCount && entry.localNames[index] != nullptr) return entry.localNames[index];
        break;
    }
    return "<unknown variable>";
}

void Code_Variable_ResetOldNames(int32_t count) {
    FreeList(&g_OldVariableNames);
    if (count > 0) Reserve(&g_OldVariableNames, count);
}

namespace {

// Storing past the end leaves null entries between: n = 5 in an empty list reserves 13 and sets
// the count to 6. Such holes lie at or past the old count, so firstFree stays valid. The new copy
// is made before the old one is freed, so a failure keeps the old name.
bool StoreAt(VariableNameList* list, int32_t n, const char* name) {
    if (n >= list->capacity && !Reserve(list, n + kGrowthStep)) return false;
    char* copy = VM_StrDup(name);
    if (copy == nullptr) return false;
    MemoryManager_Free(list->items[n]);
    list->items[n] = copy;
    if (list->count <= n) list->count = n + 1;
    return true;
}

} // namespace

// Both lists get the name because Code_Variable_GetName picks between them by byte-code version.
// The map is changed only after both have stored it.
bool Code_Variable_SetLinkName(int32_t n, const char* name) {
    if (n < 0 || !StoreAt(&g_OldVariableNames, n, name) || !StoreAt(&g_VariableNames, n, name)) return false;
    Code_Variable_AddName(name, kVariableIdBase + n);
    return true;
}

void Code_Variable_FreeTables() {
    FreeList(&g_VariableNames);
    FreeList(&g_LinkVariableNames);
    FreeList(&g_OldVariableNames);
    FreeMap();
    FreeCodeLocals();
}
