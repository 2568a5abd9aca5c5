// Code records: the handle through which the engine runs one piece of game code (an object event,
// a script body, a creation code, a global initialiser, a time-line moment).
//
// A record names a code entry of the game data file by its code index. When the compiled game is
// linked (g_CompiledCodeTable set), the record binds to the table's entry at that index; otherwise it
// binds to the entry's byte code in the CODE chunk. A record whose index lies past both runs nothing.
// Every record made with a non-negative index stands in the list of live records until it is
// deleted. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"

class CInstance;
class QXObjectBase;
class VMBuffer;

// A compiled event function: the code of one object event, run with self and other.
using PFUNC_EVENT = void (*)(CInstance* self, CInstance* other);
// A compiled script function: (self, other, result, argument count, pointers to the arguments); it
// writes its value into result. An argument beyond the count reads as undefined.
using PFUNC_SCRIPT = NativeArrayEntry;

// A name that compiled code refers to (a variable, a built-in or extension function, a script): the
// loader writes the name's id, which compiled code reads at run time.
struct GameSymbolRecord {
    const char* name;
    int32_t id;
};

// One entry of the compiled game's function table: an event function, or a script function when the
// name begins with "kvl_Script" or "kvl_GlobalScript". symbol is the function's own name record, or
// null.
struct GameFunctionEntry {
    const char* name;
    union {
        PFUNC_EVENT function;
        PFUNC_SCRIPT script;
    };
    GameSymbolRecord* symbol;
};

// The compiled game's function table, indexed by code index; set when the compiled game is linked.
extern const GameFunctionEntry* g_CompiledCodeTable;
extern int32_t g_CompiledCodeCount;

// True when the game has code to run (a CODE chunk, or compiled functions bound into the program).
extern bool g_GameHasCode;
// Event execution switched off (-oldexec): executing a record runs nothing.
extern bool g_EventExecutionOff;
// Process-wide: 1 while the running action was called relative (argument_relative).
extern int32_t g_ArgumentRelative;

class CCode {
  public:
    // codeIndex: the entry number, bit 31 the constructor mark; kind: 0 for code to run.
    explicit CCode(int32_t codeIndex, int32_t kind = 0);
    // Unlinks the record from the live list (unless unlisted) and deletes its byte code.
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // Constructor mark of flags, from bit 31 of the code index.
    static constexpr uint32_t FLAG_CONSTRUCTOR = 0x80000000u;
    // flags: the code builds an arguments object (its locals outlive a call of its script method) /
    // the locals object outlives a call / the code runs without a locals object.
    static constexpr uint32_t FLAG_ARGUMENTS_OBJECT = 1;
    static constexpr uint32_t FLAG_KEEP_LOCALS = 2;
    static constexpr uint32_t FLAG_NO_LOCALS = 4;

    bool IsScript() const { return compiledEntry != nullptr && scriptFlag == 1; }

    CCode* next = nullptr; // the live list
    int32_t kind = 1;
    bool active = true;
    const char* sourceText = nullptr; // "" for a compiled binding; byte code: from the debug entry
    RValue value{};                   // unset
    VMBuffer* byteCode = nullptr;     // owned; null for a compiled binding
    VMBuffer* lineInfo = nullptr;     // owned
    const char* name = nullptr;       // inside the game data or the compiled table
    int32_t index = 0;                // the code index with bit 31 cleared
    const GameFunctionEntry* compiledEntry = nullptr;
    bool unlisted = false;
    // Compiled binding: 1 for a script ("kvl_Script" or "kvl_GlobalScript" names), else 0. Byte
    // code: the byte offset at which execution starts.
    uint32_t scriptFlag = 0;
    uint32_t localsCount = 0;
    uint32_t argumentCount = 0;
    uint32_t flags = 0;
    QXObjectBase* statics = nullptr; // made by whoever first needs it
};

// The head of the list of live records (newest first) and its length.
extern CCode* g_pFirstCode;
extern int32_t g_CodeLiveCount;

// Appends a new record to the code table and answers its slot. With code index -1, or when the game
// has neither compiled code nor a CODE chunk, the slot holds null. An empty table is first sized to
// the number of CODE entries; a full one grows to (capacity * 3 + 1) / 2.
[[nodiscard]] int32_t Code_Add(int32_t codeIndex, int32_t kind);
// The record in a slot, or null past the count.
CCode* Code_GetByIndex(int32_t slot);
int32_t Code_TableCount();
int32_t Code_TableCapacity();
// Deletes every record of the table and frees it.
void Code_FreeTable();

// Runs the record with self and other after clearing the error-seen flag; always answers true. A
// compiled script runs with result and no arguments, a compiled event with self and other alone.
// Byte code runs on the interpreter (VM_ExecCode) with result and the interpreter's current
// arguments; empty byte code runs nothing. With event execution off nothing runs. A script error
// raised inside travels out as a QXKVLException.
bool Code_ExecuteEvent(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result,
                       int32_t argumentCount);
// The same, for events, creation codes, global initialisers and the game-end scripts.
bool Code_Execute(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result,
                  int32_t argumentCount);
// The same, where the code's value is wanted.
bool Code_ExecuteForResult(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result,
                           int32_t argumentCount);
