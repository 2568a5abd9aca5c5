// The views of the current room: eight records, element 0 for any other index. Reads give -1 and
// writes do nothing without a room; writes of a view's area or port also note that a view changed.
// Writes convert the value first, then find the view: a conversion that runs script code runs before
// it is found.
#include "room/builtins/game_variable_hooks.h"
#include "room/builtins/room_variables.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/run_globals.h"
#include "runtime/conversions/game_variable_values.h"
#include "runtime/registries/builtin_variables.h"

namespace {

// Passed to GameVarSlot as the bound on the index, so it has to agree with the length of the
// room's views array.
constexpr int32_t kViews = 8;

// Null means there is no current room; a bad index does not give null, since GameVarSlot has
// already turned it into a usable slot. Callers therefore test for null and do no range check of
// their own.
RoomView* View(int32_t index) {
    CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? &room->views[GameVarSlot(index, kViews)] : nullptr;
}

bool GV_Enabled(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    return GameVarAnswer(out, room != nullptr ? room->viewsEnabled : -1);
}
bool SV_Enabled(QXObjectBase*, int32_t, RValue* value) {
    const auto given = GameVarTruth(value);
    if (CRoom* room = Run_GetCurrentRoom()) room->viewsEnabled = given;
    return true;
}
// The value lives in the run globals and not in the room, yet it still answers -1 while no room is
// current, like the room's own fields.
bool GV_Current(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, Run_GetCurrentRoom() != nullptr ? g_RunGlobals.viewCurrent : -1);
}

// The member pointer is a template argument, so one body serves the float, int32_t and uint8_t
// fields, and each instance is a plain function that can be registered. The cast to double gives
// both arms of the choice one type.
template <typename T, T RoomView::*Field> bool GV_Field(QXObjectBase*, int32_t index, RValue* out) {
    const RoomView* view = View(index);
    return GameVarAnswer(out, view != nullptr ? static_cast<double>(view->*Field) : -1);
}
bool SV_Visible(QXObjectBase*, int32_t index, RValue* value) {
    const auto given = GameVarTruth(value);
    if (RoomView* view = View(index)) view->visible = given;
    return true;
}
// Converts just as SV_Port does but does not call viewChanged: it is for fields that do not move
// or resize the view, such as borders, speeds, the followed object and the camera id.
template <int32_t RoomView::*Field> bool SV_Nearest(QXObjectBase*, int32_t index, RValue* value) {
    const auto given = GameVarNearest(value);
    if (RoomView* view = View(index)) view->*Field = given;
    return true;
}
template <float RoomView::*Field> bool SV_Area(QXObjectBase*, int32_t index, RValue* value) {
    const auto given = Double_ToFloat(RValue_ToReal(value));
    if (RoomView* view = View(index)) view->*Field = given;
    // Stands outside the null test, so the change is noted even when no room was there to take the
    // value.
    GameVariables_Hooks().viewChanged();
    return true;
}
template <int32_t RoomView::*Field> bool SV_Port(QXObjectBase*, int32_t index, RValue* value) {
    const auto given = GameVarNearest(value);
    if (RoomView* view = View(index)) view->*Field = given;
    GameVariables_Hooks().viewChanged();
    return true;
}
// Differs from GV_Field in its answer without a room: 0 here, not -1.
bool GV_Camera(QXObjectBase*, int32_t index, RValue* out) {
    const RoomView* view = View(index);
    return GameVarAnswer(out, view != nullptr ? view->cameraId : 0);
}

// The field must be a float member, because both templates take a float member pointer; an integer
// field given here fails to compile.
#define HC_AREA(name, field)                                                                                 \
    Variable_BuiltIn_Add(name, GV_Field<float, &RoomView::field>, SV_Area<&RoomView::field>)
#define HC_PORT(name, field)                                                                                 \
    Variable_BuiltIn_Add(name, GV_Field<int32_t, &RoomView::field>, SV_Port<&RoomView::field>)
#define HC_NEAREST(name, field)                                                                              \
    Variable_BuiltIn_Add(name, GV_Field<int32_t, &RoomView::field>, SV_Nearest<&RoomView::field>)

} // namespace

void GameVariables_RegisterViews() {
    Variable_BuiltIn_Add("view_enabled", GV_Enabled, SV_Enabled);
    // The null setter leaves view_current without a write function in this table.
    Variable_BuiltIn_Add("view_current", GV_Current, nullptr);
    Variable_BuiltIn_Add("view_visible", GV_Field<uint8_t, &RoomView::visible>, SV_Visible);
    HC_AREA("view_xview", xview);
    HC_AREA("view_yview", yview);
    HC_AREA("view_wview", wview);
    HC_AREA("view_hview", hview);
    HC_PORT("view_xport", xport);
    HC_PORT("view_yport", yport);
    HC_PORT("view_wport", wport);
    HC_PORT("view_hport", hport);
    // The angle is registered as an area field, so writing it stores a float and notes a view
    // change.
    HC_AREA("view_angle", angle);
    HC_NEAREST("view_hborder", hborder);
    HC_NEAREST("view_vborder", vborder);
    HC_NEAREST("view_hspeed", hspeed);
    HC_NEAREST("view_vspeed", vspeed);
    HC_NEAREST("view_object", followObject);
    HC_NEAREST("view_surface_id", surfaceId);
    Variable_BuiltIn_Add("view_camera", GV_Camera, SV_Nearest<&RoomView::cameraId>);
}

#undef HC_AREA
#undef HC_PORT
#undef HC_NEAREST
