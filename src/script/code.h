// Code records: the handle through which the engine runs one piece of the game's compiled code.
//
// A record names a code index of the game data file and binds it to the compiled game's function
// table, whose entry at that index holds the native event function. Records whose index lies past
// the table run nothing.
#pragma once

#include <cstdint>

class CInstance;
class QXObjectBase;
struct RValue;

// A compiled event function: the code of one object event, run with self and other. Other is an
// instance unless a caller passed a struct.
using PFUNC_EVENT = void (*)(CInstance* self, CInstance* other);

struct CompiledCodeEntry {
    const char* name;
    PFUNC_EVENT function;
    void* nameRecord;
};

// The compiled game's function table, indexed by code index; set when the compiled game is linked.
extern const CompiledCodeEntry* g_CompiledCodeTable;
extern int32_t g_CompiledCodeCount;

// True when the game has code to run (a CODE chunk, or compiled functions bound into the program).
extern bool g_GameHasCode;

class CCode {
  public:
    // Binds to the table entry at codeIndex (bit 31 cleared), or to nothing when the table has none.
    explicit CCode(int32_t codeIndex);
    virtual ~CCode() = default;
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    int32_t index;
    const CompiledCodeEntry* compiledEntry;
};

// Runs the record with self and other after clearing the error-seen flag; always true. A script
// error raised inside travels out as an exception.
bool Code_Execute(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result,
                  int32_t argumentCount);
