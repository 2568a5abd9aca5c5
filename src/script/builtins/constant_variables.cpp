// The constants of the game-wide list.
#include "runtime/registries/builtin_variables.h"
#include "runtime/conversions/game_variable_values.h"
#include "runtime/values/rvalue.h"
#include "script/builtins/script_variables.h"
#include "runtime/state/loaded_game.h"

#include <bit>
#include <limits>

namespace {

// Releases what out held before overwriting it, so a string or array left there is not leaked.
bool Answer(RValue* out, double number) {
    RValue_Free(out);
    RValue_SetReal(out, number);
    return true;
}

bool GV_DebugMode(QXObjectBase*, int32_t, RValue* out) {
    // The flag is inverted: scripts read 1 unless the debugger is off.
    return Answer(out, g_LoadedGame.debuggerOff ? 0 : 1);
}
bool SetPointer(RValue* out, void* pointer) {
    RValue_Free(out);
    out->ptr = pointer;
    out->flags = 0;
    out->kind = RVK_PTR;
    return true;
}
bool GV_PointerInvalid(QXObjectBase*, int32_t, RValue* out) {
    SetPointer(out, nullptr);
    // Must follow SetPointer, which writes a null payload. The payload shares its eight bytes with
    // the pointer, so -1 sets all 64 bits while the kind stays a pointer.
    out->v64 = -1;
    return true;
}
bool GV_PointerNull(QXObjectBase*, int32_t, RValue* out) {
    return SetPointer(out, nullptr);
}
bool GV_Undefined(QXObjectBase*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_SetUndefined(out);
    return true;
}
bool GV_NaN(QXObjectBase*, int32_t, RValue* out) {
    // Spelling out the bits fixes one quiet NaN with a clear sign bit.
    return Answer(out, std::bit_cast<double>(uint64_t{0x7FF8000000000000}));
}
bool GV_Infinity(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, std::numeric_limits<double>::infinity());
}

} // namespace

// None of these has a setter, which makes them read-only.
void GameVariables_RegisterConstants() {
    Variable_BuiltIn_Add("debug_mode", GV_DebugMode, nullptr);
    Variable_BuiltIn_Add("pointer_invalid", GV_PointerInvalid, nullptr);
    Variable_BuiltIn_Add("pointer_null", GV_PointerNull, nullptr);
    Variable_BuiltIn_Add("undefined", GV_Undefined, nullptr);
    Variable_BuiltIn_Add("NaN", GV_NaN, nullptr);
    Variable_BuiltIn_Add("infinity", GV_Infinity, nullptr);
}
