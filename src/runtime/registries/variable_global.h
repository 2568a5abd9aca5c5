// Global variables: members of the global struct, addressed by variable id, and the table of flags
// that says which global ids the game has defined. Main thread only.
#pragma once

#include "base/memory/memory_manager_ptr.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <vector>

// The number of global variables that the game data file declares.
extern int32_t g_GlobalVariableCount;

// Makes the defined-flags table 10,000 entries long, all clear.
void Variable_Global_Init();

// The defined flag of global variable id (ids from 100000 up); 0 outside the table.
int32_t Variable_Global_IsDefined(int32_t id);

// Frees the defined-flags table (length 0).
void Variable_Global_FreeDefined();

// The interpreter's global read of variable id (element index) into out. False when there is no
// global struct or it has no slots. A missing member is created unset; with forWrite set a member
// that holds no array becomes an empty array first. When out is still unset and the variable's name
// is found as a function (Variable_GlobalFunctionLookup) that is a built-in, out becomes a method
// value of that built-in and the answer is true; a script or extension function leaves out unset.
bool Variable_Global_GetValue(int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);

// The function id a name resolves to, or -1. The built-in registry's lookup unless the script layer
// installs its own, which finds scripts and extension functions before built-ins.
using FunctionIdLookup = int32_t (*)(const char* name);
extern FunctionIdLookup Variable_GlobalFunctionLookup;

// Writes global variable id (element index). A member that was unset gets the property flags 7
// (enumerable, configurable, writable); an existing one keeps its flags. A member that the write's
// script code (a setter) removed stays removed.
void Variable_Global_SetValue(int32_t id, int32_t index, RValue* value);

class SavedValueReader;
class SavedValueWriter;

// The globals block of a saved game state, parsed and not yet applied: the global struct's first n
// slot values and the defined-flags table.
struct SavedGlobals {
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals(); // releases the values and the table that were not applied

    std::vector<RValue> values;
    MemoryManagerPtr<uint8_t> defined; // the defined-flags table, made while parsing
    int32_t definedLength = 0;
};

// Writes n (g_GlobalVariableCount), the global struct's slots 0 .. n-1 as value records (unset without
// a global struct), the length of the defined-flags table and each flag.
void Variable_Global_Save(SavedValueWriter& out);
// Parses the block, making the defined-flags table that Apply puts in place. False when it ends early,
// holds a bad value record or count, or memory for the table is refused; a count n other than
// g_GlobalVariableCount writes "Save game format has changed\n" to the debug console.
bool Variable_Global_Read(SavedValueReader& in, SavedGlobals* out);
// Makes what Apply needs ahead: the global struct's slots for the values (the read made the table).
// Throws when memory is refused (std::bad_alloc, or the error a game raises for it), nothing applied.
void Variable_Global_Prepare(SavedGlobals& saved);
// Stores the values into the global struct's slots (when there is one) and replaces the defined-flags
// table; the block's values are consumed. After Variable_Global_Prepare it asks for no memory.
void Variable_Global_Apply(SavedGlobals& saved);
// Read, then Prepare and Apply when the read succeeded.
bool Variable_Global_Load(SavedValueReader& in);
