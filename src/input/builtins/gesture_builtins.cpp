/*
 * Lets scripts read and change the gesture recognition settings, which live in the one object
 * returned by Gesture_Settings. The getters and setters are templates over a pointer to a member,
 * so one body serves many fields and the registration table decides which field a script name
 * reaches. Times are seconds to the script but whole microseconds in storage. Setters write at
 * once, without a range check, and leave result alone.
 */
#include "input/builtins/gesture_builtins.h"

#include "input/gesture/gesture_settings.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

template <int64_t GestureSettings::*Field> void F_SetTime(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Seconds to whole microseconds; NaN and times beyond the 64-bit range saturate.
    Gesture_Settings().*Field = Double_ToInt64(Arg_GetReal(args, 0) * 1e6);
}
template <int64_t GestureSettings::*Field>
void F_GetTime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The inverse of F_SetTime: a stored 160000 reads back as 0.16. The cast comes before the
    // division, which keeps the fraction.
    RValue_SetReal(result, static_cast<double>(Gesture_Settings().*Field) / 1e6);
}
template <float GestureSettings::*Field> void F_SetFloat(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The setting is stored in single precision, so a script that sets 0.1 reads back about
    // 0.1000000015 and should not compare for exact equality.
    Gesture_Settings().*Field = Arg_GetFloat(args, 0);
}
template <float GestureSettings::*Field>
void F_GetFloat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Gesture_Settings().*Field);
}
void F_SetTapCount(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Despite the name this is an on/off switch, not a number of taps: the argument is reduced to
    // a bool, so passing 5 can only read back as 1 or 0.
    Gesture_Settings().tapCount = Arg_GetBool(args, 0);
}
void F_GetTapCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Gesture_Settings().tapCount ? 1 : 0);
}
// There is no tilt sensor here: every tilt reads 0.
void F_GetTilt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
}

} // namespace

void Gesture_InitFunctions() {
    using S = GestureSettings;
    // Each setter here must name the same field as its getter below. The compiler catches a time
    // field given to a float template, since the member types differ, but not a mix-up between two
    // fields of the same type.
    Function_Add("gesture_drag_time", F_SetTime<&S::dragTime>, 1);
    Function_Add("gesture_drag_distance", F_SetFloat<&S::dragDistance>, 1);
    Function_Add("gesture_flick_speed", F_SetFloat<&S::flickSpeed>, 1);
    Function_Add("gesture_double_tap_time", F_SetTime<&S::doubleTapTime>, 1);
    Function_Add("gesture_double_tap_distance", F_SetFloat<&S::doubleTapDistance>, 1);
    Function_Add("gesture_pinch_distance", F_SetFloat<&S::pinchDistance>, 1);
    Function_Add("gesture_pinch_angle_towards", F_SetFloat<&S::pinchAngleTowards>, 1);
    Function_Add("gesture_pinch_angle_away", F_SetFloat<&S::pinchAngleAway>, 1);
    Function_Add("gesture_rotate_time", F_SetTime<&S::rotateTime>, 1);
    Function_Add("gesture_rotate_angle", F_SetFloat<&S::rotateAngle>, 1);
    Function_Add("gesture_tap_count", F_SetTapCount, 1);
    Function_Add("gesture_get_drag_time", F_GetTime<&S::dragTime>, 0);
    Function_Add("gesture_get_drag_distance", F_GetFloat<&S::dragDistance>, 0);
    Function_Add("gesture_get_flick_speed", F_GetFloat<&S::flickSpeed>, 0);
    Function_Add("gesture_get_double_tap_time", F_GetTime<&S::doubleTapTime>, 0);
    Function_Add("gesture_get_double_tap_distance", F_GetFloat<&S::doubleTapDistance>, 0);
    Function_Add("gesture_get_pinch_distance", F_GetFloat<&S::pinchDistance>, 0);
    Function_Add("gesture_get_pinch_angle_towards", F_GetFloat<&S::pinchAngleTowards>, 0);
    Function_Add("gesture_get_pinch_angle_away", F_GetFloat<&S::pinchAngleAway>, 0);
    Function_Add("gesture_get_rotate_time", F_GetTime<&S::rotateTime>, 0);
    Function_Add("gesture_get_rotate_angle", F_GetFloat<&S::rotateAngle>, 0);
    Function_Add("gesture_get_tap_count", F_GetTapCount, 0);
    // These six names share one function that reads no arguments, so scripts calling them keep
    // running and see a level device.
    Function_Add("device_get_tilt_x", F_GetTilt, 0);
    Function_Add("device_get_tilt_y", F_GetTilt, 0);
    Function_Add("device_get_tilt_z", F_GetTilt, 0);
    Function_Add("Zorlik_GetTiltX", F_GetTilt, 0);
    Function_Add("Zorlik_GetTiltY", F_GetTilt, 0);
    Function_Add("Zorlik_GetTiltZ", F_GetTilt, 0);
}
