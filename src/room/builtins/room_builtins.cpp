/*
 * Script functions that read and edit rooms by index, along with their views and instance
 * definitions. Most bodies take the room pointer first and read further arguments after it, which
 * works because they are registered through Arg_Settled: the arguments named by an ArgShape are
 * settled before the body starts, so no script code can replace the room in between. When there is
 * no such room, setters do nothing and the viewport and camera getters answer fixed values.
 * Room_InitFunctions pairs each body with its shape, so the two must change together.
 */
#include "room/builtins/room_builtins.h"

#include "room/builtins/builtin_results.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/arg_settle.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// Null when the index has no room; callers test for it.
CRoom* ArgRoom(RValue* args) {
    return Room_Data(Arg_GetInt32(args, 0));
}

// The view of argument 1 (compared unsigned, so negative indices are outside), or null.
RoomView* ArgView(CRoom* room, RValue* args) {
    // An index of -1 becomes 4294967295 and fails the test against 8, so one comparison covers
    // both ends of the range.
    const uint32_t view = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    return room && view < 8 ? &room->views[view] : nullptr;
}

// A room exists when its index leads to room data. The one conversion finishes before the lookup,
// so no shape is needed.
void F_RoomExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, ArgRoom(args) ? 1 : 0);
}

void F_RoomGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetString(result, Room_GetName(Arg_GetInt32(args, 0)));
}

// The room is taken before argument 1 is read, so this body depends on kRoomAndOne. Setters leave
// result untouched.
void F_RoomSetWidth(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CRoom* room = ArgRoom(args)) room->width = Arg_GetInt32(args, 1);
}

void F_RoomSetHeight(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CRoom* room = ArgRoom(args)) room->height = Arg_GetInt32(args, 1);
}

void F_RoomSetCaption(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CRoom* room = ArgRoom(args)) room->caption = Arg_GetString(args, 1);
}

// Any integer other than 0 turns the flag on, so 2 and -1 both count as true.
void F_RoomSetPersistent(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CRoom* room = ArgRoom(args)) room->persistent = Arg_GetInt32(args, 1) != 0;
}

void F_RoomSetBackgroundColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CRoom* room = ArgRoom(args);
    if (!room) return;
    // The cast keeps the bits: -1 is stored as 0xFFFFFFFF.
    room->backgroundColour = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    room->showBackgroundColour = Arg_GetInt32(args, 2) != 0;
}

// Argument 2 is the visible flag and 3 to 6 are the port's x, y, width and height. A bad room or
// view changes nothing.
void F_RoomSetViewport(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RoomView* view = ArgView(ArgRoom(args), args);
    if (!view) return;
    view->visible = Arg_GetInt32(args, 2) != 0;
    view->xport = Arg_GetInt32(args, 3);
    view->yport = Arg_GetInt32(args, 4);
    view->wport = Arg_GetInt32(args, 5);
    view->hport = Arg_GetInt32(args, 6);
}

// Answers five numbers in the order room_set_viewport takes them. A missing room or view gives
// five zeros, so the array has the same length either way.
void F_RoomGetViewport(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const RoomView* view = ArgView(ArgRoom(args), args);
    const double values[5] = {view ? static_cast<double>(view->visible) : 0, view ? view->xport : 0.0,
                              view ? view->yport : 0.0, view ? view->wport : 0.0, view ? view->hport : 0.0};
    Room_SetNumberArray(result, values, 5);
}

void F_RoomSetViewEnabled(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CRoom* room = ArgRoom(args)) room->viewsEnabled = Arg_GetInt32(args, 1) != 0;
}

void F_RoomAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, Room_Add());
}

// Only the index is passed on, so no room pointer is held here.
void F_RoomDuplicate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Room_Duplicate(Arg_GetInt32(args, 0)));
}

// The destination comes first, the source second. Unlike the setters, which ignore a missing room,
// a failed assignment raises an error.
void F_RoomAssign(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t destination = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
    if (!Room_Assign(destination, source))
        Code_RaiseError("Error assigning a room.");
}

// The position and object are read even when the room is missing; the answer is then -1, written
// through the same instance reference call as a real id.
void F_RoomInstanceAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CRoom* room = ArgRoom(args);
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    const int32_t object = Arg_GetInt32(args, 3);
    Room_SetInstanceRef(result, room ? room->AddInstanceDefinition(x, y, object) : -1);
}

void F_RoomInstanceClear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CRoom* room = ArgRoom(args)) room->ClearInstanceDefinitions();
}

// Answers -1 when the room or the view does not exist.
void F_RoomGetCamera(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const RoomView* view = ArgView(ArgRoom(args), args);
    RValue_ReplaceWithReal(result, view ? view->cameraId : -1);
}

// The view pointer is held while argument 2 is read, so the camera must already be settled by
// kRoomAndTwo.
void F_RoomSetCamera(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RoomView* view = ArgView(ArgRoom(args), args)) view->cameraId = Arg_GetInt32(args, 2);
}

// The arguments of the setters and getters that take a room, settled before the room is taken: a
// struct's valueOf may assign the room (room_assign replaces its template).
constexpr ArgShape kRoomAndOne{ArgBits(0, 1), 0};
// Serves both the background colour setter and room_set_camera, whose bodies read arguments 0 to 2
// as integers.
constexpr ArgShape kRoomAndTwo{ArgBits(0, 1, 2), 0};
// The caption is read as a string, so its bit goes in the second mask; the arguments read as
// numbers go in the first.
constexpr ArgShape kRoomAndCaption{ArgBits(0), ArgBits(1)};
constexpr ArgShape kRoomAndPlace{ArgBits(0, 1, 2, 3), 0};
// A shape has to list each argument its body reads while holding the room. A body that gains an
// argument needs the new bit here.
constexpr ArgShape kRoomAndViewport{ArgBits(0, 1, 2, 3, 4, 5, 6), 0};

} // namespace

// The last number is the argument count. Where a shape is used, it covers all of them:
// room_set_viewport has 7, and its shape lists 0 to 6.
void Room_InitFunctions() {
    Function_Add("room_exists", F_RoomExists, 1);
    Function_Add("room_get_name", F_RoomGetName, 1);
    Function_Add("room_set_width", Arg_Settled<F_RoomSetWidth, kRoomAndOne>, 2);
    Function_Add("room_set_height", Arg_Settled<F_RoomSetHeight, kRoomAndOne>, 2);
    Function_Add("room_set_caption", Arg_Settled<F_RoomSetCaption, kRoomAndCaption>, 2);
    Function_Add("room_set_persistent", Arg_Settled<F_RoomSetPersistent, kRoomAndOne>, 2);
    // Both spellings bind the same body and shape, so a change to one row belongs in the other
    // too.
    Function_Add("room_set_background_color", Arg_Settled<F_RoomSetBackgroundColour, kRoomAndTwo>, 3);
    Function_Add("room_set_background_colour", Arg_Settled<F_RoomSetBackgroundColour, kRoomAndTwo>, 3);
    Function_Add("room_set_viewport", Arg_Settled<F_RoomSetViewport, kRoomAndViewport>, 7);
    Function_Add("room_get_viewport", Arg_Settled<F_RoomGetViewport, kRoomAndOne>, 2);
    Function_Add("room_set_view_enabled", Arg_Settled<F_RoomSetViewEnabled, kRoomAndOne>, 2);
    Function_Add("room_add", F_RoomAdd, 0);
    // Registered without a shape, like room_assign below: both convert their arguments to plain
    // numbers before calling the room table.
    Function_Add("room_duplicate", F_RoomDuplicate, 1);
    Function_Add("room_assign", F_RoomAssign, 2);
    Function_Add("room_instance_add", Arg_Settled<F_RoomInstanceAdd, kRoomAndPlace>, 4);
    Function_Add("room_instance_clear", F_RoomInstanceClear, 1);
    Function_Add("room_get_camera", Arg_Settled<F_RoomGetCamera, kRoomAndOne>, 2);
    Function_Add("room_set_camera", Arg_Settled<F_RoomSetCamera, kRoomAndTwo>, 3);
}
