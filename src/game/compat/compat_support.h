// What the compatibility scripts share: argument reads, the script-entry step and number tests.
#pragma once

#include <cstdint>

#include "game/game_frame.h"
#include "game/game_link_record.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/values/rvalue.h"

// Argument i of a call, or undefined when the call has fewer.
const RValue* Compat_Arg(int32_t argc, RValue** args, int32_t i);

// A body's statement that copies argument i into its temporary temp at source line line; answers the
// temporary.
template <int32_t N>
RValue* Compat_ReadArgument(GameFrame<N>& frame, int32_t line, int32_t temp, int32_t argc, RValue** args,
                            int32_t i) {
    frame.Line(line);
    RValue* local = frame.Temp(temp);
    RValue_Copy(local, Compat_Arg(argc, args, i));
    return local;
}

// The first step of every script body: the result becomes undefined and the script's method object
// is made (VM_GetScriptMethod with the id of the body's own name record, entry n).
void Compat_EnterScript(RValue* result, int32_t entry);

// a compared with b as compiled code compares (global epsilon, no reports): -2 when unordered.
inline int Compat_Compare(const RValue* a, const RValue* b) {
    return RValue_Compare(a, b, g_RuntimeEpsilon, false);
}

// The position of a what-code among 0 .. 16 (equal within the epsilon), or -1.
int32_t Compat_FindViewCode(const RValue* what);

// Code entries of the script bodies in the function list.
enum CompatEntry : int32_t {
    ENTRY_DRAW_SET_BLEND_MODE = 1,
    ENTRY_INSTANCE_CREATE = 3,
    ENTRY_OBJECT_GET_DEPTH = 5,
    ENTRY_VIEW_GET = 7,
    ENTRY_VIEW_SET = 9,
    ENTRY_VIEW_SET_INTERNAL = 11,
    ENTRY_INIT_VIEW = 13,
    ENTRY_INIT_GLOBAL = 15,
    ENTRY_GLOBAL_OBJECT_DEPTHS = 17,
};
