// The constants and the handles of the game-wide list.
#include "audio/audio_variables.h"
#include "room/run_globals.h"
#include "runner/variables/game_variables.h"
#include "runner/variables/variable_values.h"
#include "runtime/arg_access.h"
#include "runtime/builtin_variables.h"
#include "runtime/loaded_game.h"
#include "sprite/font/font_freetype.h"

#include <bit>
#include <limits>

namespace {

// Answers fixed values and a few handles by writing them into the caller's RValue. The constant
// getters release what that RValue held before they overwrite it, then set the kind directly or
// through a helper. Two registration functions bind the getters to their names, and just the font
// page size also has a setter.
bool GV_DebugMode(QXObjectBase*, int32_t, RValue* out) {
    RValue_Free(out);
    return GameVarAnswer(out, g_LoadedGame.debuggerOff ? 0 : 1);
}
// Releases the old content first, because the writes below replace the payload and the kind that
// describe it. It answers true in every case, so a getter can return its result directly.
bool SetPointer(RValue* out, void* pointer) {
    RValue_Free(out);
    out->ptr = pointer;
    out->flags = 0;
    out->kind = RVK_PTR;
    return true;
}
bool GV_PointerInvalid(QXObjectBase*, int32_t, RValue* out) {
    SetPointer(out, nullptr);
    // SetPointer has already set the kind and flags, so this replaces just the payload: a pointer
    // with all bits set, distinct from pointer_null.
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
    RValue_Free(out);
    // Casting the bits fixes one exact value, a quiet NaN with a clear sign bit, instead of
    // relying on what a calculation yields.
    return GameVarAnswer(out, std::bit_cast<double>(uint64_t{0x7FF8000000000000}));
}
bool GV_Infinity(QXObjectBase*, int32_t, RValue* out) {
    RValue_Free(out);
    return GameVarAnswer(out, std::numeric_limits<double>::infinity());
}

bool GV_ApplicationSurface(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.applicationSurface);
}
bool GV_FontTexturePageSize(QXObjectBase*, int32_t, RValue* out) {
    out->v64 = g_FontTexturePageSize;
    out->flags = 0;
    out->kind = RVK_INT64;
    return true;
}
bool SV_FontTexturePageSize(QXObjectBase*, int32_t, RValue* value) {
    // The assigned value is read as argument 0 of a list and taken as a 32-bit integer, though the
    // getter answers an RVK_INT64.
    g_FontTexturePageSize = Arg_GetInt32(value, 0);
    return true;
}

} // namespace

void GameVariables_RegisterConstants() {
    Variable_BuiltIn_Add("debug_mode", GV_DebugMode, nullptr);
    Variable_BuiltIn_Add("pointer_invalid", GV_PointerInvalid, nullptr);
    Variable_BuiltIn_Add("pointer_null", GV_PointerNull, nullptr);
    Variable_BuiltIn_Add("undefined", GV_Undefined, nullptr);
    Variable_BuiltIn_Add("NaN", GV_NaN, nullptr);
    Variable_BuiltIn_Add("infinity", GV_Infinity, nullptr);
}

void GameVariables_RegisterHandles() {
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr);
}
