// The handles of the game-wide list.
#include "audio/builtins/audio_variables.h"
#include "runner/functions/game_variables.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"
#include "room/run_globals.h"
#include "runtime/values/rvalue.h"
#include "sprite/font/font_freetype.h"

namespace {

bool GV_ApplicationSurface(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_RunGlobals.applicationSurface);
    return true;
}
// Answers an int64 by filling the fields directly, where the surface handle above goes out as a
// real.
bool GV_FontTexturePageSize(QXObjectBase*, int32_t, RValue* out) {
    out->v64 = g_FontTexturePageSize;
    out->flags = 0;
    out->kind = RVK_INT64;
    return true;
}
// The value is a single RValue, read as an argument list of length one, hence index 0. It is
// narrowed to int32 and stored without a range check.
bool SV_FontTexturePageSize(QXObjectBase*, int32_t, RValue* value) {
    g_FontTexturePageSize = Arg_GetInt32(value, 0);
    return true;
}

} // namespace

// Only the page size can be assigned; the other two names are registered without a setter.
void GameVariables_RegisterHandles() {
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr);
}
