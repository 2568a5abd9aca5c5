/*
 * Gives scripts their window functions through thin handlers that convert the arguments, call the
 * window commands, the platform window or the input layer, and write back a number, string or
 * array. The shared state is g_Window: some setters write a field of it directly, others pass the
 * value to a Window_ command, and getters read a field or ask the platform for the live value.
 * Handlers here that pass the window handle to the platform test it first, so they also run
 * without a window. Window_InitFunctions ties names to handlers, and the handlers index args on
 * the strength of the counts registered there.
 */
#include "runner/builtins/window_builtins.h"

#include "input/input_access.h"
#include "platform/window/window.h"
#include "runner/state/window_state.h"
#include "runner/window/window_commands.h"
#include "runner/window/window_mapping.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <vector>

namespace {

// Getters pass int, int32_t and uint32_t values through here; a double holds each 32-bit integer
// exactly, so nothing is rounded.
void Number(RValue* result, double value) {
    RValue_SetReal(result, value);
}

// Applies the size limits that are set to the window the user resizes.
void ApplySizeLimits() {
    const WindowState& window = g_Window;
    // Without a window the limits just stay in g_Window; nothing is sent to the platform.
    if (window.handle == nullptr) return;
    // The platform call takes all four limits together, so changing one sends the others again.
    // Zero and negative values both go out as 0: with minWidth 320 and the rest at -1, the call
    // gets 320, 0, 0, 0.
    PlatformWindow_SetSizeLimits(
        window.handle, window.minWidth > 0 ? window.minWidth : 0, window.minHeight > 0 ? window.minHeight : 0,
        window.maxWidth > 0 ? window.maxWidth : 0, window.maxHeight > 0 ? window.maxHeight : 0);
}

void F_Center(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Window_Center();
}

// A caption that was never set is a null pointer and is answered as an empty string, so a script
// gets a string in either case.
void F_GetCaption(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, g_Window.caption != nullptr ? g_Window.caption : "");
}

void F_SetCaption(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetCaption(Arg_GetString(args, 0));
}

void F_GetColour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Drops the top byte that F_SetColour forces on, so a script reads back the colour it gave:
    // 0xFF8040 is stored as 0xFFFF8040 and answered as 0xFF8040, which is 16744512.
    Number(result, g_Window.colour & 0xFFFFFF);
}

void F_SetColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The cast to unsigned comes before the OR so that a negative argument keeps its bit pattern:
    // -1 is stored as 0xFFFFFFFF and read back as 16777215.
    g_Window.colour = static_cast<uint32_t>(Arg_GetInt32(args, 0)) | 0xFF000000u;
}

void F_GetCursor(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Number(result, g_Window.cursor);
}

void F_SetCursor(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetCursor(Arg_GetInt32(args, 0));
}

void F_GetFullscreen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Number(result, g_Window.fullscreen ? 1 : 0);
}

void F_SetFullscreen(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetFullscreen(Arg_GetBool(args, 0));
}

void F_GetVisible(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Number(result, 1);
}

void F_GetX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The platform reports both coordinates in one call, so the unused one needs a place too. The
    // zeros are the answer when there is no window.
    int x = 0, y = 0;
    if (g_Window.handle != nullptr) PlatformWindow_GetClientPosition(g_Window.handle, &x, &y);
    Number(result, x);
}

void F_GetY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    int x = 0, y = 0;
    if (g_Window.handle != nullptr) PlatformWindow_GetClientPosition(g_Window.handle, &x, &y);
    Number(result, y);
}

void F_GetWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    int width = 0, height = 0;
    // Asks the window for its present client size, so a resize by the user shows up here; no size
    // stored in g_Window is consulted.
    if (g_Window.handle != nullptr) PlatformWindow_GetClientSize(g_Window.handle, &width, &height);
    Number(result, width);
}

void F_GetHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    int width = 0, height = 0;
    if (g_Window.handle != nullptr) PlatformWindow_GetClientSize(g_Window.handle, &width, &height);
    Number(result, height);
}

void F_SetPosition(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1);
    Window_SetPosition(x, y);
}

void F_SetSize(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t width = Arg_GetInt32(args, 0), height = Arg_GetInt32(args, 1);
    Window_SetSize(width, height);
}

// Converts all four arguments before anything moves, then places the window and sizes it as two
// separate commands.
void F_SetRectangle(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1), width = Arg_GetInt32(args, 2),
                  height = Arg_GetInt32(args, 3);
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set whether or not the new rectangle differs from the old one.
    g_Window.changed = true;
}

void F_SetMinWidth(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The raw value is stored first because ApplySizeLimits reads it from g_Window. A zero or
    // negative argument stays as given in the field and is turned into 0 only on its way to the
    // platform.
    g_Window.minWidth = Arg_GetInt32(args, 0);
    ApplySizeLimits();
}

void F_SetMaxWidth(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_Window.maxWidth = Arg_GetInt32(args, 0);
    ApplySizeLimits();
}

void F_SetMinHeight(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_Window.minHeight = Arg_GetInt32(args, 0);
    ApplySizeLimits();
}

void F_SetMaxHeight(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_Window.maxHeight = Arg_GetInt32(args, 0);
    ApplySizeLimits();
}

void F_MouseGetX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Device 0 in window coordinates, with no view applied; F_ViewsMouseGetX is the variant that
    // goes through the views.
    Number(result, IO_GetDeviceX(0));
}

void F_MouseGetY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Number(result, IO_GetDeviceY(0));
}

void F_MouseSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1);
    Window_SetMousePosition(x, y);
}

void F_ViewsMouseGetX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Number(result, Window_GetMouseX(0));
}

void F_ViewsMouseGetY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Number(result, Window_GetMouseY(0));
}

// A view not drawn this frame maps nothing: the window position stands.
void F_ViewMouseGetX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Both coordinates are loaded even though one is answered, because the mapping takes a whole
    // point. They double as the output, so when the mapping writes nothing the window position is
    // already in place.
    int32_t x = IO_GetDeviceX(0), y = IO_GetDeviceY(0);
    View_WindowToRoom(Arg_GetInt32(args, 0), x, y, &x, &y);
    Number(result, x);
}

void F_ViewMouseGetY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    int32_t x = IO_GetDeviceX(0), y = IO_GetDeviceY(0);
    View_WindowToRoom(Arg_GetInt32(args, 0), x, y, &x, &y);
    Number(result, y);
}

void F_SetVisible(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetVisible(Arg_GetBool(args, 0));
}

void F_SetShowBorder(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetShowBorder(Arg_GetBool(args, 0));
}

// The window system decides the buttons of the title bar: the setting is read and changes nothing.
void F_SetShowIcons(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetBool(args, 0);
}

void F_SetStayOnTop(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetStayOnTop(Arg_GetBool(args, 0));
}

void F_SetSizeable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Window_SetSizeable(Arg_GetBool(args, 0));
}

void F_Default(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Window_Default();
}

// The room point through the view; a view not drawn this frame maps nothing, as for the getters: the
// point is taken as a window position.
void F_ViewMouseSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t view = Arg_GetInt32(args, 0);
    // The room point is also the starting value of the output. For a view that maps nothing, a
    // point of 40, 30 therefore reaches Window_SetMousePosition as 40, 30.
    int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    // The mapping takes floats, which hold integers exactly up to 16777216; larger room
    // coordinates may be rounded.
    View_RoomToClient(view, static_cast<float>(x), static_cast<float>(y), &x, &y);
    Window_SetMousePosition(x, y);
}

void F_ViewsMouseSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t roomX = Arg_GetInt32(args, 0), roomY = Arg_GetInt32(args, 1);
    int32_t x = 0, y = 0;
    // No view is named here, so the choice of view is left to the mapping. Its output starts at 0,
    // 0, unlike in F_ViewMouseSet, where it starts at the room point.
    Window_RoomToWindow(roomX, roomY, &x, &y);
    Window_SetMousePosition(x, y);
}

void F_GetVisibleRects(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::vector<double> numbers;
    const double x1 = Arg_GetReal(args, 0), y1 = Arg_GetReal(args, 1), x2 = Arg_GetReal(args, 2),
                 y2 = Arg_GetReal(args, 3);
    Display_GetVisibleRects(x1, y1, x2, y2, &numbers);
    // The old value is released before its fields are overwritten, or whatever it held would leak.
    // By now the arguments are read and the query is done, so the result is touched only once the
    // numbers are ready.
    RValue_Free(result);
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    // The last number first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    // The test comes before the decrement, which keeps the unsigned index from wrapping: 8 numbers
    // are written at indexes 7 down to 0, and an empty list skips the loop and leaves an empty
    // array. A refused write clears the flag and ends the loop.
    for (size_t i = numbers.size(); written && i-- > 0;) {
        RValue element{};
        RValue_SetReal(&element, numbers[i]);
        written = RValue_ArraySetValue(result, &element, nullptr, static_cast<int32_t>(i));
    }
}

} // namespace

// The last value of each line is the argument count, and the handlers index args without looking
// at the count they are passed. It must cover the highest index read: F_SetRectangle reads args 3,
// so it is registered with 4. The color and colour spellings share one handler, so a change to it
// reaches both names.
void Window_InitFunctions() {
    Function_Add("window_center", F_Center, 0);
    Function_Add("window_get_caption", F_GetCaption, 0);
    Function_Add("window_set_caption", F_SetCaption, 1);
    Function_Add("window_get_color", F_GetColour, 0);
    Function_Add("window_get_colour", F_GetColour, 0);
    Function_Add("window_set_color", F_SetColour, 1);
    Function_Add("window_set_colour", F_SetColour, 1);
    Function_Add("window_get_cursor", F_GetCursor, 0);
    Function_Add("window_set_cursor", F_SetCursor, 1);
    Function_Add("window_get_fullscreen", F_GetFullscreen, 0);
    Function_Add("window_set_fullscreen", F_SetFullscreen, 1);
    Function_Add("window_get_visible", F_GetVisible, 0);
    Function_Add("window_get_x", F_GetX, 0);
    Function_Add("window_get_y", F_GetY, 0);
    Function_Add("window_get_width", F_GetWidth, 0);
    Function_Add("window_get_height", F_GetHeight, 0);
    Function_Add("window_set_position", F_SetPosition, 2);
    Function_Add("window_set_size", F_SetSize, 2);
    Function_Add("window_set_rectangle", F_SetRectangle, 4);
    Function_Add("window_set_min_width", F_SetMinWidth, 1);
    Function_Add("window_set_max_width", F_SetMaxWidth, 1);
    Function_Add("window_set_min_height", F_SetMinHeight, 1);
    Function_Add("window_set_max_height", F_SetMaxHeight, 1);
    Function_Add("window_mouse_get_x", F_MouseGetX, 0);
    Function_Add("window_mouse_get_y", F_MouseGetY, 0);
    Function_Add("window_mouse_set", F_MouseSet, 2);
    Function_Add("window_views_mouse_get_x", F_ViewsMouseGetX, 0);
    Function_Add("window_views_mouse_get_y", F_ViewsMouseGetY, 0);
    Function_Add("window_view_mouse_get_x", F_ViewMouseGetX, 1);
    Function_Add("window_view_mouse_get_y", F_ViewMouseGetY, 1);
    Function_Add("window_get_visible_rects", F_GetVisibleRects, 4);
    Function_Add("window_set_visible", F_SetVisible, 1);
    Function_Add("window_set_showborder", F_SetShowBorder, 1);
    Function_Add("window_set_showicons", F_SetShowIcons, 1);
    Function_Add("window_set_stayontop", F_SetStayOnTop, 1);
    Function_Add("window_set_sizeable", F_SetSizeable, 1);
    Function_Add("window_default", F_Default, 0);
    Function_Add("window_view_mouse_set", F_ViewMouseSet, 3);
    Function_Add("window_views_mouse_set", F_ViewsMouseSet, 2);
}
