/*
 * Scripts ask here about the system, the window, the GUI layer and the application surface. Most
 * handlers fetch one value from the platform or graphics state and convert it. The GUI setters
 * write the shared GuiState, and the size getters work out their answer from that state, the
 * window and the application surface on each call, so nothing is cached between them. A GUI change
 * reaches the view at once only during a GUI pass. Features without a counterpart on this platform
 * get fixed answers, and several names share one handler.
 */
#include "runner/builtins/platform_builtins.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/math_util.h"
#include "base/time/timing.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_grid_builtins.h"
#include "gfx/device/adapter_info.h"
#include "gfx/builtins/vertex_buffer_builtins.h"
#include "gfx/script_values.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "input/builtins/input_variables.h"
#include "io/net/net_socket.h"
#include "io/os_info.h"
#include "loader/general_header.h"
#include "platform/window/platform_clipboard.h"
#include "platform/window/window.h"
#include "runner/functions/os_info_map.h"
#include "runner/state/pause.h"
#include "runner/state/window_state.h"
#include "runner/window/window_mapping.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/machine_guid.h"

#include <memory>
#include <string>

namespace {

// Marks a GUI offset that no script has given. It is 2 to the power 31, which a float holds
// exactly, so storing the mark does not round it.
constexpr float kOffsetNotGiven = 2147483648.0f;
// In bytes, without a terminator; a longer machine id is cut to this length before it goes into
// the map.
constexpr size_t kUdidLimit = 2047;

// Written only by Runner_SetReleaseMode. The starting value is not passed on to the grid and
// vertex code; they hear of the flag at the first call.
bool g_releaseMode = false;

// w from the set size, else the window or the application surface, divided by the scale; a quotient
// beyond the int32 range (a tiny scale) is held at its end, and a NaN scale gives 0.
int32_t GuiExtent(int32_t set, int32_t window, bool width, float scale) {
    const GuiState& gui = GR_Gui();
    const AppSurfaceState& surface = GR_AppSurface();
    int32_t extent = set;
    // Any negative size means none was set, as after display_set_gui_maximise, which stores -1. A
    // set size of 0 is kept and answers 0.
    if (extent < 0) {
        // The id is tested first, so the surface's width is asked for only when there is a
        // surface; one without a positive width counts as none.
        const bool noSurface = surface.id == kNoAppSurface || GR_Surface_GetWidth(surface.id) <= 0;
        if (gui.maximise || noSurface)
            extent = window;
        else
            extent = width ? GR_Surface_GetWidth(surface.id) : GR_Surface_GetHeight(surface.id);
    }
    // Zero would make the division below infinite or NaN, so it is replaced by 1.
    const float s = scale == 0.0f ? 1.0f : scale;
    // A window 1281 wide with a scale of 2 gives 640.5 and answers 640.
    return Math_DoubleToInt32(static_cast<float>(extent) / s);
}

// Only the GUI pass draws in GUI coordinates: a size set in any other event leaves the view being drawn
// alone and takes effect when the next GUI pass sets the GUI up.
void UpdateGuiBounds() {
    if (GR_Gui().inGuiPass) GR_GUI_UpdateBounds();
}

void F_OsGetLanguage(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, OS_GetLanguage());
}
void F_OsGetRegion(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, OS_GetRegion());
}
void F_OsGetInfo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // When memory refuses the machine id's copy or any pair, no map is left and the answer is -1.
    RValue_SetReal(result, -1);
    // The guard owns the returned string and releases it on every way out; the std::string below
    // is a separate copy that can be shortened.
    const MemoryManagerPtr<char> guid(Platform_GetMachineGuid());
    if (guid == nullptr) return;
    std::string udid = guid.get();
    if (udid.size() > kUdidLimit) udid.resize(kUdidLimit);
    // Held by the unique_ptr until all pairs are in, so a refused pair destroys the half-filled
    // map on return.
    auto map = std::make_unique<CDS_Map>();
    if (!OS_AddInfoPairs(map.get()) || !map->AddPair("udid", 0, udid.c_str()) || !map->AddPair("is64bit", 1, nullptr))
        return;
    // Ownership passes to the map table here, and the script gets the index under which the map
    // was added.
    RValue_SetReal(result, DS_AddMap(map.release()));
}
void F_OsGetConfig(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, g_GeneralHeader.configName);
}
void F_OsIsNetworkConnected(RValue* result, QXObjectBase*, QXObjectBase*, int32_t count, RValue* args) {
    // The argument is optional and counts as 1 when left out. It is only checked for its range of
    // 0 to 3: the network query below does not receive it.
    const int32_t attempt = count > 0 ? Arg_GetInt32(args, 0) : 1;
    // Set before the check, so that result holds false even when the error is raised.
    RValue_SetBool(result, false);
    if (attempt < 0 || attempt > 3) {
        Code_RaiseError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n",
                        attempt);
        return;
    }
    // Only a status of 2 answers true.
    RValue_SetBool(result, Network_IsConnected() == 2);
}
void F_OsIsPaused(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Pause_IsPaused() ? 1 : 0);
}
void F_WindowHasFocus(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Window_HasFocus() ? 1 : 0);
}
void F_GetTimer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // A double holds whole microseconds exactly up to 2 to the power 53, which is about 285 years.
    RValue_SetReal(result, static_cast<double>(Timing_GetMicroseconds()));
}
void F_MinusOne(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
}
void F_Zero(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
}
void F_One(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 1);
}
// The features of other platforms: the arguments are read and nothing else happens.
void F_PowersaveEnable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetBool(args, 0);
}
void F_LockOrientation(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetBool(args, 0);
    RValue_SetReal(result, 0);
}
// Both arguments are converted in order, and the answer is 0 whatever they were.
void F_SetOrientationLock(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetBool(args, 0);
    Arg_GetBool(args, 1);
    RValue_SetReal(result, 0);
}
void F_ShopLeaveRating(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    for (int i = 0; i < 4; ++i)
        Arg_GetString(args, i);
}
void F_UrlGetDomain(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, "localhost");
}
void F_ReleaseMode(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The comparison turns the argument round: 1 passes false on, and 0 passes true.
    Runner_SetReleaseMode(Arg_GetReal(args, 0) < 0.5);
}
void F_StubString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, "");
}
void F_DisplayGetDpiX(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, OS_GetDpiX());
}
void F_DisplayGetDpiY(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, OS_GetDpiY());
}
void F_DisplayGetGuiWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetGuiWidth());
}
void F_DisplayGetGuiHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetGuiHeight());
}
void F_DisplaySetGuiSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Both sizes are converted before the GUI state is touched, so a conversion that runs script
    // code cannot see half a change.
    const int32_t width = Arg_GetInt32(args, 0), height = Arg_GetInt32(args, 1);
    GuiState& gui = GR_Gui();
    gui.width = width;
    gui.height = height;
    gui.maximise = false;
    // An earlier maximise may have left offsets and scales behind. Clearing them makes the set
    // size the size answered: 640 by 360 divided by 1 stays 640 by 360.
    gui.xOffset = gui.yOffset = kOffsetNotGiven;
    gui.xScale = gui.yScale = 1;
    // Comes after all fields are written, because a GUI pass in progress takes up the new state
    // immediately.
    UpdateGuiBounds();
    RValue_SetReal(result, 0);
}
// The arguments are read first to last before the state changes: a conversion that runs script code
// sees the state as it was.
void F_DisplaySetGuiMaximise(RValue*, QXObjectBase*, QXObjectBase*, int32_t count, RValue* args) {
    // Two arguments may be the reset (-1, -1), tested on the reals.
    double given[4] = {};
    // With two arguments the doubles are kept, because as floats a value such as -1.00000001 would
    // round to -1 and pass for the reset. The loop goes by the count passed in and ignores
    // anything after the fourth argument.
    for (int32_t i = 0; i < count && i < 4; ++i) given[i] = count == 2 ? Arg_GetReal(args, i) : Arg_GetFloat(args, i);
    GuiState& gui = GR_Gui();
    gui.maximise = true;
    // The negative sizes make GuiExtent work from the window, which the maximise flag chooses over
    // the application surface.
    gui.width = gui.height = -1;
    gui.xOffset = gui.yOffset = kOffsetNotGiven;
    gui.xScale = gui.yScale = 1;
    // Only the pair -1, -1 resets. A single -1 is taken as a horizontal scale.
    const bool reset = count == 2 && given[0] == -1 && given[1] == -1;
    if (!reset) {
        // Values not given keep the defaults set above: one argument of 2 in a window of 1280 by
        // 720 gives a GUI of 640 by 720.
        if (count > 0) gui.xScale = Double_ToFloat(given[0]);
        if (count > 1) gui.yScale = Double_ToFloat(given[1]);
        if (count > 2) gui.xOffset = Double_ToFloat(given[2]);
        if (count > 3) gui.yOffset = Double_ToFloat(given[3]);
    }
    UpdateGuiBounds();
}
void F_AppSurfaceEnable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // NaN compares false and therefore switches the surface off, as does exactly 0.5.
    const bool enable = Arg_GetReal(args, 0) > 0.5;
    AppSurfaceState& surface = GR_AppSurface();
    // Tested before the flag is overwritten: the size of a surface that is on is kept as the
    // requested size, while a repeated switch-off leaves the stored request alone.
    if (surface.enabled) {
        surface.requestedWidth = surface.width;
        surface.requestedHeight = surface.height;
    }
    surface.enabled = enable;
}
void F_AppSurfaceIsEnabled(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, GR_AppSurface().enabled ? 1 : 0);
}
void F_AppSurfaceDrawEnable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_AppSurface().autoDraw = Arg_GetReal(args, 0) > 0.5;
}
void F_ApplicationGetPosition(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    // The array's order is left, top, right, bottom, so the last two are edges and not a width and
    // height.
    const double values[4] = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                              static_cast<double>(bottom)};
    Graphics_ReturnRealArray(result, self, values, 4);
}

// The clipboard and the native handles.
void F_ClipboardHasText(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, PlatformClipboard_HasText() ? 1 : 0);
}
void F_ClipboardGetText(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The temporary string returned here lives until the end of this statement, so its characters
    // are valid throughout the call.
    RValue_SetString(result, PlatformClipboard_GetText().c_str());
}
void F_ClipboardSetText(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    PlatformClipboard_SetText(Arg_GetString(args, 0));
}
// Turns result into a raw pointer value. What it held is released first, since overwriting the
// fields would lose it.
void SetPointer(RValue* result, void* pointer) {
    RValue_Free(result);
    result->ptr = pointer;
    result->flags = 0;
    result->kind = RVK_PTR;
}
void F_WindowHandle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // A window that does not exist yet gives a null pointer value and no error.
    SetPointer(result, g_Window.handle);
}
// The device pointer is handed out as it is; no reference is taken on it here.
void F_WindowDevice(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetPointer(result, g_GraphicsAdapter.device);
}

bool Answer(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}
// Type, device and browser are constants here; among the four getters only os_version asks the
// system.
bool GV_OsType(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, 0);
}
bool GV_OsDevice(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, -1);
}
bool GV_OsVersion(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, OS_GetVersion());
}
bool GV_OsBrowser(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, -1);
}

} // namespace

int32_t Display_GetGuiWidth() {
    // The set size, the window's size and the scale are read afresh, so a resized window shows in
    // the next answer.
    const GuiState& gui = GR_Gui();
    return GuiExtent(gui.width, Window_GetClientWidth(), true, gui.xScale);
}

int32_t Display_GetGuiHeight() {
    const GuiState& gui = GR_Gui();
    return GuiExtent(gui.height, Window_GetClientHeight(), false, gui.yScale);
}

// The one place that changes the flag, which keeps the grid accessors and the vertex writers in
// step with it. Setting the variable alone would leave them on their former choice.
void Runner_SetReleaseMode(bool flag) {
    g_releaseMode = flag;
    DS_UseReleaseGridAccessors(flag ? 1 : 0);
    VertexBuilder_SetReleaseMode(flag);
}
bool Runner_IsReleaseMode() {
    return g_releaseMode;
}

bool Window_HasFocus() {
    // The null test comes first, so before the window exists the answer is false and the platform
    // is not asked.
    return g_Window.handle != nullptr && PlatformWindow_HasFocus(g_Window.handle);
}

// Names that share a handler, such as the two spellings of display_set_gui_maximise, must stay on
// the same one to keep answering alike.
void Platform_InitFunctions() {
    Function_Add("os_get_language", F_OsGetLanguage, 0);
    Function_Add("os_get_region", F_OsGetRegion, 0);
    Function_Add("os_get_info", F_OsGetInfo, 0);
    Function_Add("os_get_config", F_OsGetConfig, 0);
    Function_Add("Zorlik_GetConfig", F_OsGetConfig, 0);
    Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0);
    Function_Add("os_is_paused", F_OsIsPaused, 0);
    Function_Add("window_has_focus", F_WindowHasFocus, 0);
    Function_Add("get_timer", F_GetTimer, 0);
    Function_Add("Zorlik_GetTimer", F_GetTimer, 0);
    Function_Add("Zorlik_GetDevice", F_MinusOne, 0);
    Function_Add("device_is_keypad_open", F_Zero, 0);
    Function_Add("Zorlik_IsKeypadOpen", F_Zero, 0);
    Function_Add("os_powersave_enable", F_PowersaveEnable, 1);
    Function_Add("os_lock_orientation", F_LockOrientation, 1);
    Function_Add("os_set_orientation_lock", F_SetOrientationLock, 2);
    Function_Add("shop_leave_rating", F_ShopLeaveRating, 4);
    Function_Add("url_get_domain", F_UrlGetDomain, 1);
    Function_Add("code_is_compiled", F_One, 0);
    Function_Add("kvl_release_mode", F_ReleaseMode, 1);
    Function_Add("extension_stubfunc_string", F_StubString, 0);
    Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0);
    Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0);
    Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0);
    Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0);
    Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2);
    Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2);
    Function_Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2);
    Function_Add("application_surface_enable", F_AppSurfaceEnable, 1);
    Function_Add("application_surface_is_enabled", F_AppSurfaceIsEnabled, 0);
    Function_Add("application_surface_draw_enable", F_AppSurfaceDrawEnable, 1);
    Function_Add("application_get_position", F_ApplicationGetPosition, 0);
}

void Clipboard_InitFunctions() {
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
    Function_Add("window_handle", F_WindowHandle, 0);
    Function_Add("window_device", F_WindowDevice, 0);
}

// No name here gets a setter. The two browser sizes use getters that belong to the input code.
void OS_RegisterVariables() {
    Variable_BuiltIn_Add("os_type", GV_OsType, nullptr);
    Variable_BuiltIn_Add("os_device", GV_OsDevice, nullptr);
    Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GV_OsBrowser, nullptr);
    Variable_BuiltIn_Add("browser_width", IO_GetBrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", IO_GetBrowserHeight, nullptr);
}
