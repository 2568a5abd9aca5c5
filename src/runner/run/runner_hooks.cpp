/*
 * Hands the runner's functions and state to the subsystems that call back into it, such as input,
 * drawing, the debugger link, rollback and the collector. Runner_Install passes function pointers,
 * single or grouped in link structures, and the small functions before it adapt g_Window and
 * g_RunFrame to the forms those subsystems take. They read the globals at the time of each call,
 * so one installation still holds after the window is created or resized. It has to run before a
 * subsystem first needs its link.
 */
#include "runner/run/runner_hooks.h"

#include "base/time/timing.h"
#include "debug/debug_overlay.h"
#include "debug/link/debug_link.h"
#include "debug/resource_counts.h"
#include "gfx/particle/legacy_effects.h"
#include "gfx/surface/app_surface.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/gesture/gesture_events.h"
#include "input/input_hooks.h"
#include "input/virtual_keys.h"
#include "instance/events/event_input.h"
#include "io/builtins/file_family.h"
#include "loader/general_header_chunk.h"
#include "platform/window/window.h"
#include "rollback/rollback_run_link.h"
#include "room/frame/frame_link.h"
#include "room/game_state/game_state.h"
#include "runner/errors/error_report.h"
#include "runner/errors/unhandled_exception.h"
#include "runner/functions/kvl_functions.h"
#include "runner/functions/unzip_file.h"
#include "runner/run/command_line.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_frame.h"
#include "runner/run/run_transitions.h"
#include "runner/state/frame_state.h"
#include "runner/state/runner_state.h"
#include "runner/state/window_state.h"
#include "runner/time/time_source.h"
#include "runner/window/message_pump.h"
#include "runner/window/runner_graphics.h"
#include "runner/window/virtual_key_draw.h"
#include "runner/window/window_create.h"
#include "runner/window/window_mapping.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/values/qx_object.h"
#include "sequence/playback/sequence_playback.h"
#include "storage/show_message.h"

namespace {

void ReportScriptError(const char* message) {
    // hazards: no-script: a raised error throws an exception object made of texts alone; only before
    // the game's names are loaded, when no script exists yet, is it shown instead.
    Error_ReportScriptError(message, false, false);
}

// Tests only that a window exists; a minimised or covered one counts as visible too.
bool WindowVisible() {
    return g_Window.handle != nullptr;
}

bool WindowActive() {
    // The handle is tested first, so the focus query is not made without a window.
    return g_Window.handle != nullptr && PlatformWindow_HasFocus(g_Window.handle);
}

double MeasuredFps() {
    // The count of the last finished clock second, not a running average: it changes at most once
    // a second and stays 0 after Run_Start until the first second boundary passes.
    return static_cast<double>(g_RunFrame.fps);
}

void BackBufferSize(int32_t* width, int32_t* height) {
    Runner_Graphics().backBufferSize(width, height);
}

// The window-to-GUI transform as the frame last placed the GUI on the window.
const float* GuiTransform() {
    return GR_Gui().windowToGui.m;
}

// A frame hook replaces the whole of Run_StepAndDraw, so its parts are handed over one by one for
// the hook to call. What Run_StepAndDraw does between them belongs to no part: the profiler's step
// section, the tests for a pending action and the increase of Run_FrameNumber.
RollbackRunLink RollbackFrame() {
    RollbackRunLink link;
    link.setFrameHook = Run_SetFrameHook;
    link.framePrologue = Run_FramePrologue;
    link.inputStep = Run_InputStep;
    link.step = Run_Step;
    link.drawAndScroll = Run_DrawAndScroll;
    link.garbageCollect = Run_FrameGarbageCollect;
    link.handleRoomChange = Run_HandleRoomChange;
    link.switchRoom = Run_SwitchRoom;
    link.argCount = Args_GetCount;
    link.argString = Args_GetString;
    return link;
}

// What the frame drawing reads of the window and its mouse records.
FrameDrawLink FrameDraw() {
    FrameDrawLink link;
    link.recordView = View_RecordForMouse;
    link.clearView = View_ClearRecord;
    link.setPortScale = View_SetPortScale;
    link.windowColour = Window_GetColour;
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    link.gameSize = [](int32_t* width, int32_t* height) {
        *width = g_Window.gameWidth;
        *height = g_Window.gameHeight;
    };
    // Only records the size; nothing here resizes the window or the device.
    link.setGameSize = [](int32_t width, int32_t height) {
        g_Window.gameWidth = width;
        g_Window.gameHeight = height;
    };
    return link;
}

// What the debugger link reads and drives in the runner.
DebugLinkHooks DebuggerLink() {
    // The empty braces leave no field indeterminate, should one not be set below.
    DebugLinkHooks hooks{};
    hooks.pumpMessages = Runner_ProcessMessages;
    hooks.bringWindowToFront = [] {
        // A full-screen window is left as it is.
        if (g_Window.handle != nullptr && !g_Window.fullscreen) Window_BringToFront();
    };
    // With limiting off, Pace returns before it sets a swap interval, runs deferred deletes or
    // sleeps, so frames follow each other without a wait.
    hooks.setFrameLimiting = [](bool on) { g_RunFrame.frameLimiting = on; };
    hooks.requestRestart = Command_GameRestart;
    // This rate comes from the debug overlay's own measurement, while the one below is the number
    // of frames counted in the last finished second.
    hooks.fpsReal = [] { return static_cast<double>(DebugOverlay_FpsReal()); };
    hooks.fps = [] { return g_RunFrame.fps; };
    return hooks;
}

int32_t DrawnFrames() {
    return g_RunFrame.drawnFrames.Now();
}

void SetDrawnFrames(int32_t value) {
    g_RunFrame.drawnFrames.Set(value);
}

} // namespace

// The calls only connect modules and start no game; the functions passed run later, when their new
// owners call them.
void Runner_Install() {
    QXObject_SetRunningTest([] { return Runner_Running; });
    Code_SetErrorReporter(ReportScriptError);
    VM_SetUnhandledExceptionReporter(Runner_ReportUnhandledException);
    // Values held by time sources become roots of the collector; without this an object that only
    // a time source refers to could be collected.
    GC_AddRootSource(TimeSource_CollectRoots);
    // Timing, input and the debugger link share this one pump, so window messages are handled the
    // same way whichever of them asks.
    Timing_SetMessagePump(Runner_ProcessMessages);
    IO_SetMessagePump(Runner_ProcessMessages);
    IO_SetWindowToRoom(Window_WindowToRoom);
    IO_SetBackBufferSize(BackBufferSize);
    IO_SetGuiTransform(GuiTransform);
    IO_SetVirtualKeyDrawLink(Runner_VirtualKeyDrawLink());
    // Gamepads ask for focus, while the event code below asks only whether there is a window, so
    // the two tests differ when the game is behind another window.
    Gamepad_SetFocusTest(WindowActive);
    Gesture_SetViewLink({Window_FindViewAt, View_WindowToRoom});
    Event_SetWindowVisibleTest(WindowVisible);
    // Handed over and not called, so the built-ins are registered when the general header code
    // asks for it.
    GeneralHeader_SetBuiltinRegistration(InitKVLFunctions);
    GR_D3D_SetFrameLink(Runner_DisplayFrameLink());
    Frame_SetDrawLink(FrameDraw());
    // The pair lets the game state code read the drawn-frame counter and put a value back.
    GameState_SetHooks({DrawnFrames, SetDrawnFrames});
    // The legacy effects and the sequences below get the same counted rate, so both see the 0 of
    // the first moments after the start.
    Effect_SetMeasuredRate(MeasuredFps);
    Sequence_SetCountedFpsSource(MeasuredFps);
    Debug_SetTimeSourceCount(TimeSource_CountRootChildren);
    Debug_SetLinkHooks(DebuggerLink());
    FileFamily_SetLink({Args_GetCount, Args_GetString, Command_UnzipFile});
    Rollback_SetRunLink(RollbackFrame());
    // The cast makes the lambda's result a const char pointer, and the caption is looked up at
    // each call, so a later change of it is seen.
    Platform_SetMessageCaption([] { return static_cast<const char*>(g_Window.caption); });
}
