// View and camera properties by what-code: __view_get, __view_set and __view_set_internal.
#include "game/compat/compat_scripts.h"

#include "game/compat/compat_support.h"
#include "game/game_calls.h"
#include "game/game_frame.h"

namespace {

// Both tables below split here: a code under 10 needs the view's camera fetched first, while 10
// and up pass the view itself.
constexpr int32_t kCameraCodes = 10; // codes 0 .. 9 address the view's camera, 10 .. 16 the view

// The getter of each what-code (on the camera for 0 .. 9, on the view for 10 .. 16).
constexpr GameFunction kGetters[17] = {
    GF_camera_get_view_x,        GF_camera_get_view_y,       GF_camera_get_view_width,
    GF_camera_get_view_height,   GF_camera_get_view_angle,   GF_camera_get_view_border_x,
    GF_camera_get_view_border_y, GF_camera_get_view_speed_x, GF_camera_get_view_speed_y,
    GF_camera_get_view_target,   GF_view_get_visible,        GF_view_get_xport,
    GF_view_get_yport,           GF_view_get_wport,          GF_view_get_hport,
    GF_view_get_camera,          GF_view_get_surface_id,
};

// The setter of each what-code, and for the camera setters of two coordinates the getter of the one
// that stays and whether the new value comes first.
struct ViewSetter {
    GameFunction setter;
    GameFunction kept; // kGameFunctionRecordCount: the setter takes the value alone
    // Read only when kept names a getter; in the other rows it has no effect.
    bool valueFirst;
};
// A row's position is its what-code, so the order has to match kGetters; a row moved in just one
// table would make __view_set write one property and read back another. Rows 10 to 16 must be
// setters of a view and one value, as their kept field is not looked at.
constexpr ViewSetter kSetters[17] = {
    {GF_camera_set_view_pos, GF_camera_get_view_y, true},
    {GF_camera_set_view_pos, GF_camera_get_view_x, false},
    {GF_camera_set_view_size, GF_camera_get_view_height, true},
    {GF_camera_set_view_size, GF_camera_get_view_width, false},
    {GF_camera_set_view_angle, kGameFunctionRecordCount, true},
    {GF_camera_set_view_border, GF_camera_get_view_border_y, true},
    {GF_camera_set_view_border, GF_camera_get_view_border_x, false},
    {GF_camera_set_view_speed, GF_camera_get_view_speed_y, true},
    {GF_camera_set_view_speed, GF_camera_get_view_speed_x, false},
    {GF_camera_set_view_target, kGameFunctionRecordCount, true},
    {GF_view_set_visible, kGameFunctionRecordCount, true},
    {GF_view_set_xport, kGameFunctionRecordCount, true},
    {GF_view_set_yport, kGameFunctionRecordCount, true},
    {GF_view_set_wport, kGameFunctionRecordCount, true},
    {GF_view_set_hport, kGameFunctionRecordCount, true},
    {GF_view_set_camera, kGameFunctionRecordCount, true},
    {GF_view_set_surface_id, kGameFunctionRecordCount, true},
};

} // namespace

// Camera codes take two calls, view codes one. What 2 with view 0, for example, runs
// view_get_camera(0) and then camera_get_view_width on the camera it gave.
void kvl_Script___view_get(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                           RValue** args) {
    GameFrame<3> frame("kvl_Script___view_get", self);
    Compat_EnterScript(result, ENTRY_VIEW_GET);
    RValue* what = Compat_ReadArgument(frame, 2, 0, argc, args, 0);
    RValue* view = Compat_ReadArgument(frame, 3, 1, argc, args, 1);
    // Set before the lookup so that an unknown what-code, which makes no call, leaves -1 as the
    // answer.
    RValue_ReplaceWithReal(result, -1);
    frame.Line(7);
    const int32_t code = Compat_FindViewCode(what);
    if (code >= 0) {
        // Each code has its own source line, from 9 for code 0 to 25 for code 16.
        frame.Line(9 + code);
        // The getter receives the address of this pointer as its one-element argument array, so
        // redirecting target is enough to switch from view to camera.
        RValue* target = view;
        if (code < kCameraCodes) {
            target = frame.Temp(2);
            Game_Call(self, other, target, GF_view_get_camera, 1, &view);
        }
        Game_Call(self, other, result, kGetters[code], 1, &target);
    }
    frame.Line(29);
}

// A setter of a pair needs both halves, so the half that stays is first read from the camera and
// passed back unchanged. With what 1 and value 50 on a camera at x 20, it reads 20 and calls
// camera_set_view_pos(cam, 20, 50).
void kvl_Script___view_set_internal(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                    RValue** args) {
    GameFrame<6> frame("kvl_Script___view_set_internal", self);
    Compat_EnterScript(result, ENTRY_VIEW_SET_INTERNAL);
    RValue* what = Compat_ReadArgument(frame, 2, 0, argc, args, 0);
    RValue* view = Compat_ReadArgument(frame, 3, 1, argc, args, 1);
    RValue* value = Compat_ReadArgument(frame, 4, 2, argc, args, 2);
    frame.Line(6);
    const int32_t code = Compat_FindViewCode(what);
    if (code >= 0) {
        frame.Line(8 + code);
        const ViewSetter& set = kSetters[code];
        // Takes the setter's answer, which is not the script's own; the frame releases it on
        // leaving.
        RValue* dropped = frame.Temp(5);
        if (code < kCameraCodes) {
            RValue* cam = frame.Temp(3);
            Game_Call(self, other, cam, GF_view_get_camera, 1, &view);
            if (set.kept == kGameFunctionRecordCount) {
                RValue* setArgs[] = {cam, value};
                Game_Call(self, other, dropped, set.setter, 2, setArgs);
            } else {
                RValue* kept = frame.Temp(4);
                Game_Call(self, other, kept, set.kept, 1, &cam);
                RValue* setArgs[] = {cam, set.valueFirst ? value : kept, set.valueFirst ? kept : value};
                Game_Call(self, other, dropped, set.setter, 3, setArgs);
            }
        } else {
            RValue* setArgs[] = {view, value};
            Game_Call(self, other, dropped, set.setter, 2, setArgs);
        }
    }
    frame.Line(28);
    // The answer is 0 whether or not the what-code was known.
    RValue_ReplaceWithReal(result, 0);
}

// The answer is a fresh read after the write, so the caller gets what the getter reports and not
// an echo of value. An unknown what-code writes nothing and answers -1.
void kvl_Script___view_set(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                           RValue** args) {
    GameFrame<4> frame("kvl_Script___view_set", self);
    Compat_EnterScript(result, ENTRY_VIEW_SET);
    RValue* what = Compat_ReadArgument(frame, 2, 0, argc, args, 0);
    RValue* view = Compat_ReadArgument(frame, 3, 1, argc, args, 1);
    RValue* value = Compat_ReadArgument(frame, 4, 2, argc, args, 2);
    frame.Line(6);
    RValue* setArgs[] = {what, view, value};
    kvl_Script___view_set_internal(self, other, frame.Temp(3), 3, setArgs);
    frame.Line(8);
    // The same array serves with a count of 2, so the getter is given just what and view.
    kvl_Script___view_get(self, other, result, 2, setArgs);
    frame.Line(10);
}
