// Variable-name tables: the names of instance, struct and global variables and their ids.
//
// Ids 0..9999 are built-in variables (by registration index); id 100000 + n is the variable named
// by entry n of g_VariableNames; -1 is none. An id, once given, keeps its name. The loader fills the
// tables from the game data file and the compiled game; at run time they only grow. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

class CDataImage;

class Variable_NameMap;

constexpr int32_t kVariableIdBase = 100000;

// The number of instance variable names of the game (from the variable chunk); every instance, and
// every struct and method made for compiled code, is constructed with that many slots.
extern int32_t g_InstanceVariableSlotCount;

// A growable list of own name copies: count is one past the highest used entry (entries below it
// may be null); it grows by 8 entries at a time. No entry below firstFree is null: entries are only
// ever filled, and the holes the loader leaves lie at or past the count it found.
struct VariableNameList {
    char** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t firstFree = 0;
};

// Puts name (an own copy, now owned by the list) into the first null entry below the count, or
// appends it, looking only from firstFree on (so N additions cost N steps). Answers its position, or
// -1 when the list cannot grow.
[[nodiscard]] int32_t VariableNameList_Add(VariableNameList* list, char* name);

// Names of ids 100000 + n at entry n.
extern VariableNameList g_VariableNames;
// Names of the compiled game's variable records, in the order the loader binds them.
extern VariableNameList g_LinkVariableNames;
// Names of ids 100000 + n in the older code format (byte-code version below 15).
extern VariableNameList g_OldVariableNames;
// Name -> id for every name in g_VariableNames and those added with Code_Variable_AddName; its keys
// are own copies.
extern Variable_NameMap* g_VariableNameMap;

struct CodeLocals {
    char* codeName;
    int32_t localCount;
    char** localNames;
};
// The code-locals part of the FUNC chunk: per code entry its name and the names of its locals.
struct CodeLocalsTable {
    int32_t count = 0;
    CodeLocals* entries = nullptr;
};
extern CodeLocalsTable g_CodeLocals;

// Empties both lists (their names are freed), reserves linkNames and variableNames entries, and
// makes a new empty name map.
void Code_Variable_InitTables(int32_t linkNames, int32_t variableNames);
// The id of a name while loading: the name map's, else a built-in's, else a new id added to
// g_VariableNames and the map.
[[nodiscard]] int32_t Code_Variable_FindOrAddInstance(const char* name);
// The id of a name in the older format's list: a built-in's, else 100000 + its position in
// g_OldVariableNames, appended when new.
[[nodiscard]] int32_t Code_Variable_FindOrAddGlobal(const char* name);
// The id of a name at run time: the map's, else a built-in's, else a new id in the first free entry
// of g_VariableNames.
[[nodiscard]] int32_t Code_Variable_FindOrAdd(const char* name);
// Maps a copy of name to id (an equal name takes the new id).
void Code_Variable_AddName(const char* name, int32_t id);
// The id the name map holds for the name, or -1. The second entry is the same lookup.
int32_t Code_Variable_FindGlobal(const char* name);
int32_t Code_Variable_FindGlobalOrMinus1(const char* name);
// A built-in variable's id, else for kinds 0, 1, 2 and 4 the name map's id; else -1.
int32_t Code_Variable_Find(const char* name, int kind);
// The name of an id; never fails: "<unknown variable>" or "<unknown built-in variable>" when the id
// names nothing, null for an emptied entry of g_VariableNames.
const char* Code_Variable_GetName(int32_t id);

// Reads the code-locals part of the FUNC chunk (part, partSize) into g_CodeLocals; names are
// offsets of NUL-terminated text within the game data image. False, with g_CodeLocals empty, when a
// count, entry or name offset lies outside the data. With a budget (the loaded image), every copied
// name is charged to the load's budget first, since many entries may name one long text.
[[nodiscard]] bool Code_LoadLocalsNames(const uint8_t* part, size_t partSize, const uint8_t* image, size_t imageSize,
                          CDataImage* budget = nullptr);
// The name of local slot index of the code named codeName, from g_CodeLocals (a code's locals are
// listed in slot order); "<unknown variable>" when the table has no such code or slot.
const char* Code_LocalName(const char* codeName, int32_t index);

// The compiled game's names, bound after the chunk walk. ResetOldNames empties g_OldVariableNames
// and reserves count entries. SetLinkName stores copies of the name at entry n (n >= 0) of
// g_OldVariableNames and of g_VariableNames, raising either count to n + 1 when lower (an entry
// already there is replaced), and maps the name to 100000 + n. False when memory runs out.
void Code_Variable_ResetOldNames(int32_t count);
[[nodiscard]] bool Code_Variable_SetLinkName(int32_t n, const char* name);

// Frees every table (process exit).
void Code_Variable_FreeTables();
