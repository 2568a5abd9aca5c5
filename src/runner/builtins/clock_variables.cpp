// The frame rates, the time since start and the calendar of now in the dates' active zone.
#include "base/time/timing.h"
#include "builtins/dates/date_builtins.h"
#include "debug/debug_overlay.h"
#include "runner/functions/game_variables.h"
#include "runner/state/frame_state.h"
#include "runtime/conversions/game_variable_values.h"
#include "runtime/registries/builtin_variables.h"

#include <ctime>

namespace {

bool GV_Fps(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunFrame.fps);
}
// The rate the last frame's work would allow: a second over its time from the render frame's start to
// the overlay (the debug overlay measures it every frame).
bool GV_FpsReal(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, static_cast<double>(DebugOverlay_FpsReal()));
}
bool GV_CurrentTime(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, static_cast<double>(Timing_GetMicroseconds() / 1000));
}

// Local time or UTC as date_set_timezone last chose.
template <int std::tm::*Field, int Offset> bool GV_Calendar(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, Date_GetCurrentTime().*Field + Offset);
}

} // namespace

void GameVariables_RegisterClocks() {
    Variable_BuiltIn_Add("fps", GV_Fps, nullptr);
    Variable_BuiltIn_Add("fps_real", GV_FpsReal, nullptr);
    Variable_BuiltIn_Add("current_time", GV_CurrentTime, nullptr);
    Variable_BuiltIn_Add("current_year", GV_Calendar<&std::tm::tm_year, 1900>, nullptr);
    Variable_BuiltIn_Add("current_month", GV_Calendar<&std::tm::tm_mon, 1>, nullptr);
    Variable_BuiltIn_Add("current_day", GV_Calendar<&std::tm::tm_mday, 0>, nullptr);
    Variable_BuiltIn_Add("current_weekday", GV_Calendar<&std::tm::tm_wday, 0>, nullptr);
    Variable_BuiltIn_Add("current_hour", GV_Calendar<&std::tm::tm_hour, 0>, nullptr);
    Variable_BuiltIn_Add("current_minute", GV_Calendar<&std::tm::tm_min, 0>, nullptr);
    Variable_BuiltIn_Add("current_second", GV_Calendar<&std::tm::tm_sec, 0>, nullptr);
}
