// The compiled game's link record: how the loader binds the game's compiled functions, and the names
// they use, to the engine.
//
// The compiled game fills the record when the loader asks for it, once per start-up and before the
// game data file is opened. Its function table gives the compiled body of each code index; its name
// records (variables, functions) get the ids that compiled code passes to the engine:
// - before the chunk walk, the first global-variable-count variable records (the game's own names)
//   are registered in order, so record k gets 100000 + k on empty tables;
// - after the walk, every other variable record gets its name's id (a built-in variable's index),
//   every function record the callee id of its name (-1 when nothing has that name, which the call
//   entry points refuse), and every function-table entry with a name record the callee id of the
//   entry's name when that id is above 0 (otherwise the preset id stays).
// Main thread only; the ids are fixed for the rest of the process.
#pragma once

#include <cstdint>

#include "runtime/errors/stack_trace.h"
#include "script/code/code.h"

class CDataImage;

struct GameLinkRecord {
    const uint8_t* embeddedData; // a game data image compiled into the program, or null
    int32_t embeddedDataSize;
    int32_t globalVariableCount;   // at least 1: replaces the variable chunk's global-name count
    int32_t instanceVariableCount; // at least 1: replaces its instance-name count
    int32_t functionCount;         // entries of functionTable: the number of code entries
    GameSymbolRecord** variables;  // null-terminated; the game's own names first
    GameSymbolRecord** functions;  // null-terminated
    const GameFunctionEntry* functionTable;
    StackTraceFrame** stackTraceHead; // where the compiled game keeps its newest frame, or null
};

// What the compiled game provides to fill the record; its answer is not used.
using GameLinkRecordInit = bool (*)(GameLinkRecord* record);

// Sets the compiled game's filler. Without one there is no link record: the game runs from the data
// file alone.
void GameLink_SetInit(GameLinkRecordInit init);

// The record of this run, or null.
const GameLinkRecord* GameLink_Record();

// Allocates the record and lets the compiled game fill it; takes the function table with its count
// and the stack-trace head from it. No filler: no record, and the engine's own head is used.
void GameLink_Create();

// Before the chunk walk: takes the record's variable counts (the global one only while no global
// object exists), sizes the variable-name tables for them and registers the game's own names.
// Nothing without a record. False, with the image's fault set, when memory runs out.
bool GameLink_PrepareNameTables(CDataImage& image);

// After the chunk walk: binds the remaining variable records, the function records and the name
// records of the function table. Nothing without a record. A variable record whose name cannot be
// bound faults the image with "Error on load\nUnable to find variable %s\n" and answers false.
bool GameLink_Bind(CDataImage& image);

// Frees the record; the engine's own stack-trace head and no function table are in force again.
void GameLink_Free();
