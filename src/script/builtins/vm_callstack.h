// debug_get_callstack([maximum depth]): the script call stack as an array of texts.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// One text per frame of the compiled-code stack trace from the newest, at most the maximum (argument
// 0 as an integer, else 100; negative counts as 0): the frame's name, followed by ":" and its line + 1
// unless the line is negative (built-ins called from byte code); then the number 0.
void F_DebugGetCallstack(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
