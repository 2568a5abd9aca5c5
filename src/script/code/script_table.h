// The script table: the game's scripts as the SCPT chunk lists them. A script's id is 100000 + its
// index; every function that takes an id also takes the bare index (below 100000). Slots of the
// chunk that are empty stay empty (null). Main thread only.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>

class CCode;
class QXObjectBase;
struct GameFunctionEntry;
struct RValue;

class CScript {
  public:
    // Deletes the code record.
    virtual ~CScript();

    // Binds the script: in a compiled game to the function table's entry at the code index (none
    // when the table is shorter); else to a new code record, which needs a CODE chunk (false
    // without one, and when copying its older byte code overdrew the load's budget).
    [[nodiscard]] bool Link();
    CCode* GetCode() const { return code; }

    CCode* code = nullptr; // byte-code games only
    const GameFunctionEntry* compiledEntry = nullptr;
    // The script's function object (class "[[Method]]"), made on first use.
    QXObjectBase* functionObject = nullptr;
    // Code index of the script's body; bit 31 marks a constructor.
    int32_t codeIndex = 0;
    // The name as the data file stores it (inside the data image), with or without "kvl_Script_".
    const char* name = "";
};

// The arguments handed to a script run by id.
struct ScriptArguments {
    int32_t count;
    RValue* values;
};

// Empties the table (logging the old count on the release console when a table existed).
void Script_Init();

// Builds the table from the SCPT chunk body at bodyOffset (bodySize bytes) of the image: a count, then
// that many absolute offsets of script records {name offset, code index}, 0 for an empty slot. A
// chunk whose list, records or names do not lie inside the image is refused with a line on the
// debug console: false, and the table stays empty.
[[nodiscard]] bool Script_Load(const DataImage& image, uint64_t bodyOffset, uint64_t bodySize);

// Before the first room: makes the method prototype when it does not exist yet; links every script
// (a failure raises "COMPILATION ERROR in Script: %s\n%s" with the last error text and answers
// false); then makes and runs the global initialisers of the GLOB chunk in order with the global
// object as self and other, stopping once one of them ends the game, which gameEnding answers (the
// remaining records stay null). False too when copying older byte code overdrew the load's budget.
bool Script_Prepare(bool (*gameEnding)());

// Deletes every script and name, the table and the global initialisers (shut-down).
void Script_Free();

int32_t Script_Count();
// The script at index, or null.
CScript* Script_GetByIndex(int32_t index);
// The script of an index or id, or null.
CScript* Script_GetByIndexOrId(int32_t indexOrId);
// True when the index or id is in range and its slot is not empty.
bool Script_Exists(int32_t indexOrId);
// The index of the last non-empty slot whose name equals text exactly, or -1.
int32_t Script_FindIndexByName(const char* text);
// The id (100000 + index) of the last non-empty slot whose name equals text or "kvl_Script_" + text;
// -1 when none does or text is null.
int32_t Script_FindByName(const char* text);
// The first script whose compiled function is function; null when none.
CScript* Script_FindByCode(const void* function);
// The first script whose code record has that code index; null when none.
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The name without a leading "kvl_Script_"; "<undefined>" out of range or for an empty slot.
const char* Script_GetName(int32_t indexOrId);

// The name without a leading "kvl_Script_".
const char* Script_StripPrefix(const char* name);

// Runs a script by index or id with self, other and the holder's count values, writing its value into
// result. False for an id that names no script. A script bound to byte code runs through its code
// record.
bool Script_Perform(int32_t indexOrId, QXObjectBase* self, QXObjectBase* other, int32_t argumentCount,
                    RValue* result, const ScriptArguments* arguments);

// The global initialisers made by Script_Prepare (null entries were not reached).
int32_t Script_GlobalInitCount();
CCode* Script_GetGlobalInit(int32_t index);

// A new empty method object: an extensible struct of class "[[Method]]" with the default get hook
// and the "Object" prototype that method objects share, kept alive by the root container;
// std::bad_alloc, nothing kept, when the root set cannot take it.
QXObjectBase* VM_CreateMethodObject();
