// Expressions compiled by the debugger (watches and breakpoint conditions): reading and patching the
// compiled form, and running it on the interpreter beside the paused game.
//
// The compiled form, in order: a byte block with the expression's name; u32 code length and the byte
// code; variable groups (a name block, u32 m, m pairs {u32 kind, u32 position}: the word at position +
// 4 keeps its top 5 bits and takes the variable's id in the low 27); function groups (a name block,
// u32 m, m positions: the word at the position, or at position + 4 for conditions, takes the
// function's id); u32 string count and that many byte blocks (the expression's string table); u32
// count and that many positions (the word at position - 4 becomes 0xC0070000). Every patched word
// must lie inside the code: an expression with one outside is read but not run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DebugRequest;
class IBuffer;
struct RValue;

struct DebugExpression {
    std::vector<uint8_t> code; // patched byte code
    std::vector<std::string> strings;
    bool valid = true; // false when a patch position lay outside the code
};

// Reads one compiled expression and patches its code; false when the request ends early.
[[nodiscard]] bool Debug_ReadExpression(DebugRequest& in, bool condition, DebugExpression* out);

// Runs the expression into result (its old contents released): self and other are those of the
// interpreter's current frame (else the hidden debugger instance, made on first use), with the frame's
// locals; script errors are muted and no error dialog shows. False, with result the string "Unable
// to evaluate" and the error-seen flag (code_error.h) set, when it could not be run or failed.
bool Debug_RunWatchCode(const DebugExpression& expression, RValue* result);

// Command 10: u32 count, per watch u32 watch id and a compiled expression; answers u32 count, per
// watch the id and the result value. False when the request ends early.
[[nodiscard]] bool Debug_EvaluateWatches(DebugRequest& in, IBuffer* out);

// Entry index of the string table of the expression being run, or null (the interpreter's hook).
const char* Debug_ExpressionString(uint32_t index);
