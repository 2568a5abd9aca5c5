// The frame rates, the time since start and the local calendar.
#include "base/timing.h"
#include "runner/frame/frame_state.h"
#include "runner/variables/game_variables.h"
#include "runner/variables/variable_values.h"
#include "runtime/builtin_variables.h"

#include <ctime>

namespace {

// Answers the frame rates, the clock and the calendar as built-in variables whose values are
// fetched at each read: the rates from g_RunFrame, the rest from the timing code and the C
// library's clock. Every entry is registered with a null setter, and the getters ignore the index.
bool GV_Fps(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunFrame.fps);
}
// The rate the last step would run at: a second over the time between the last two steps.
bool GV_FpsReal(QXObjectBase*, int32_t, RValue* out) {
    // The delta is in microseconds, so 20000 gives 50. A zero or negative delta answers 0 instead
    // of being divided by.
    const int64_t delta = g_RunFrame.stepDelta;
    return GameVarAnswer(out, delta > 0 ? 1000000.0 / static_cast<double>(delta) : 0);
}
bool GV_CurrentTime(QXObjectBase*, int32_t, RValue* out) {
    // The integer division drops the part below a millisecond before the conversion: 1999
    // microseconds answer 1.
    return GameVarAnswer(out, static_cast<double>(Timing_GetMicroseconds() / 1000));
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    return fields;
}
// Offset turns the C library's base into the calendar's: tm_year counts from 1900, so 124 answers
// 2024, and tm_mon counts from 0, so January answers 1.
template <int std::tm::*Field, int Offset> bool GV_Calendar(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, LocalNow().*Field + Offset);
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
