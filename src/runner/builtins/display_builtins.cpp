/*
 * Implements the display_* script functions on top of the display and graphics device calls and a
 * few shared settings: g_SleepMargin, g_Window and g_RunFrame. Display_InitFunctions ties each
 * script name to its handler and argument count. Handlers that answer something write a number to
 * result, and those that change something read args by position and leave result untouched.
 */
#include "runner/builtins/display_builtins.h"

#include "base/time/timing.h"
#include "gfx/display/device_frame.h"
#include "runner/state/frame_state.h"
#include "runner/state/window_state.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

void F_DisplayGetWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetWidth());
}
void F_DisplayGetHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetHeight());
}
void F_DisplayGetFrequency(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, GR_D3D_GetRefreshRate());
}
// display_get_orientation (the platform family registers it again as Zorlik_GetCPUDetails).
void F_DisplayGetOrientation(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
}
void F_DisplayMouseGetX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetMouseX());
}
void F_DisplayMouseGetY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetMouseY());
}
void F_DisplayMouseSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Both arguments are converted before the pointer moves, so the position changes in one step.
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1);
    Display_SetMouse(x, y);
}
// The level stays only when the device offers it; the display is reset with the next frame.
void F_DisplayReset(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_D3D_SetAntialias(Arg_GetInt32(args, 0));
    GR_D3D_SetVsync(Arg_GetBool(args, 1));
    // The two settings above are stored first, so that the later reset finds both the new
    // antialias level and the new vsync choice.
    g_Window.changeCountdown = 1;
}
void F_DisplayGetSleepMargin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, g_SleepMargin);
}
void F_DisplaySetSleepMargin(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_SleepMargin = Arg_GetInt32(args, 0);
}
// Method 1 (the default) lets the pacing follow the display's refresh; 0 is sleep-based timing.
void F_DisplayGetTimingMethod(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The flag is the inverse of the script's number: true reads as 0 and false as 1.
    RValue_SetReal(result, g_RunFrame.sleepTimingChosen ? 0 : 1);
}
void F_DisplaySetTimingMethod(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t method = Arg_GetInt32(args, 0);
    // Any other number is ignored and the current method stays: after 0, a call with 2 still
    // leaves display_get_timing_method answering 0.
    if (method == 0 || method == 1) g_RunFrame.sleepTimingChosen = method == 0;
}

} // namespace

// The last number of each entry is the argument count, and it must cover the positions the handler
// reads. The handlers ignore the count they are passed, so display_mouse_set is listed with 2
// because it reads args 0 and 1. A handler that starts to read another argument needs its number
// raised here too.
void Display_InitFunctions() {
    Function_Add("display_get_width", F_DisplayGetWidth, 0);
    Function_Add("display_get_height", F_DisplayGetHeight, 0);
    Function_Add("display_get_frequency", F_DisplayGetFrequency, 0);
    Function_Add("display_get_orientation", F_DisplayGetOrientation, 0);
    Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0);
    Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0);
    Function_Add("display_mouse_set", F_DisplayMouseSet, 2);
    Function_Add("display_reset", F_DisplayReset, 2);
    Function_Add("display_get_sleep_margin", F_DisplayGetSleepMargin, 0);
    Function_Add("display_set_sleep_margin", F_DisplaySetSleepMargin, 1);
    Function_Add("display_get_timing_method", F_DisplayGetTimingMethod, 0);
    Function_Add("display_set_timing_method", F_DisplaySetTimingMethod, 1);
}
