// The debugger's data queries: the requests of commands 7 (instances), 8 (structs), 10 (watches),
// 11 (state), 12 (arrays), 13 (data structures), 16 (buffers), 17 (set element) and 18 (pixels), each
// read from the request packet and answered by appending its reply data.
//
// Every read is bounded by the packet: a request that ends early or whose counts cannot fit in what
// is left is dropped with one debug-console line; its partial reply data is taken back and the packet
// is consumed to its end, so nothing after it is read either. Struct and array addresses are answered
// only for live collected objects; any other address is answered as a null one.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;
struct RValue;

// What the link lends the queries for one packet.
struct DebugLinkView {
    bool paused;                  // g_DebuggerPaused
    uint32_t otherMemory;         // "other memory" as in the status reply (the link computes it)
    uint64_t poolMemory;
    int32_t firstLocalVariableId; // the id just past the global variables sent in the game-data reply
    bool (*takeConsoleText)(std::string* text); // empties the console queue into text (null: none)
    std::string* lastErrorText;   // the last error dialog text (null/empty: none); written, then forgotten
};

// Appends the reply data of query command 7, 8, 10, 11, 12, 13, 16, 17 or 18 read from `in`.
void Debug_WriteQuery(int32_t command, IBuffer* in, IBuffer* out, DebugLinkView& link);

// Evaluates a breakpoint condition (the compiled-expression bytes); false when it failed, which also
// leaves the error-seen flag (code_error.h) set, as the break instruction tests it.
bool Debug_EvaluateExpression(const uint8_t* code, uint32_t length, RValue* result);
