/*
 * Runs the complete game inside the calling process, so that a test can start it, step it frame by
 * frame, feed it input and read its state. Start performs the executable's start-up sequence on a
 * simulated clock, and Stop ends the game and puts the clock and link hooks back. Input goes
 * through the window procedure as events, and the next call to Frames lets the game act on it. The
 * readers look at the current room and at script variables directly. The clock and the runner's
 * state are global to the process, so one game runs at a time.
 */
#include "game/game_driver.h"

#include "base/integrity/integrity_check.h"
#include "base/numbers/random.h"
#include "base/threads/thread.h"
#include "game/game_calls.h"
#include "game/game_link_record.h"
#include "input/touch_points.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "loader/game_link.h"
#include "platform/files/platform_files.h"
#include "platform/window/window.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/run/command_line.h"
#include "runner/run/install_order.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_frame.h"
#include "runner/run/run_transitions.h"
#include "runner/run/runner_shutdown.h"
#include "runner/run/runner_startup.h"
#include "runner/run/start_guard.h"
#include "runner/state/runner_state.h"
#include "runner/state/window_state.h"
#include "runner/time/frame_clock.h"
#include "runner/window/message_pump.h"
#include "runner/window/window_proc.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"

#include <cmath>
#include <cstdlib>

namespace {

// Simulated time in microseconds, shared by the two clock functions below and set back to 0 by
// each Start.
int64_t s_virtualTime = 0;

int64_t VirtualNow() {
    return s_virtualTime;
}

// Sleeping returns at once and moves the clock on instead: a sleep of 5000 at time 0 makes it
// 5000. Zero and negative waits are ignored, so time does not run backwards. A loop that polled
// this clock without sleeping would see no time pass.
void VirtualSleep(int64_t microseconds, bool) {
    if (microseconds > 0) s_virtualTime += microseconds;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Visits the live instances of an object in the current room, in room order.
template <typename Visit> void ForEachLive(int32_t object, Visit visit) {
    // Without a current room nothing is visited, so First gives null and Count gives 0. The object
    // index must match exactly, so instances of child objects are left out. The next link is read
    // after the visit, so a visitor must not unlink or free its instance.
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext)
        if (instance->object_index == object && !(instance->flags & INSTANCE_DEAD)) visit(instance);
}

void MouseButton(WindowEventKind kind, int32_t button, int32_t x, int32_t y) {
    WindowEvent event;
    event.kind = kind;
    event.button = button;
    event.x = x, event.y = y;
    Window_Proc(event);
}

// Kinds that are not numeric, such as a string or an unset value, give NaN, which makes an
// equality check in a test fail rather than match 0.
double NumberOf(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (kind != RVK_NUMBER && kind != RVK_INT32 && kind != RVK_INT64 && kind != RVK_BOOL) return std::nan("");
    return RValue_ToReal(value);
}

} // namespace

// Returns true only if the game is still running after the start-up with exit code 0. A driver
// that already runs a game is stopped first.
bool GameDriver::Start(const std::string& dataPath, uint32_t seed, const std::vector<std::string>& options,
                       DriverAudio audio) {
    Stop();
    // Never a real sound card, whatever the caller's environment holds.
    if (audio == DriverAudio::NullDevice) setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The exit code is global and outlives a run, so an old failure would otherwise spoil the
    // result below.
    Run_ExitCode = 0;
    Thread_RecordMainThread();
    // As the executable's entry: what fails before the start-up's own boundary ends the process there.
    Runner_GuardStart([&] {
        Runner_InstallHooks();
        GameLink_SetInit(m_linkInit != nullptr ? m_linkInit : Game_InitLinkRecord);
        // The first word stands for the program name, and the quotes keep a path with spaces in
        // one piece. Options are added as they are, so one with a space in it splits into two.
        std::string line = "hornclash -game " + Quoted(dataPath);
        if (audio == DriverAudio::Off) line += " -noaudio";
        for (const std::string& option : options)
            line += " " + option;
        Runner_SetCommandLine(line.c_str());
        // The clock is zeroed before it is installed, so each run begins at the same time.
        s_virtualTime = 0;
        Run_SetClock({VirtualNow, VirtualSleep});
        Runner_SetDefaultGameFile(PlatformFiles_GetExecutableFolder().c_str());
        Runner_ParseCommandLine(Runner_GetCommandLine());
        Runner_MakeGameFileAbsolute();
    });
    Runner_InitModules();
    Runner_StartUp();
    // Seeded after the start-up, so the frames begin from the given seed however many random
    // numbers the start-up drew.
    Random_SetSeed(seed);
    // Set even when the start-up did not succeed, so that Stop still shuts down what was opened.
    m_running = true;
    // Every frame's end checks every record family; so do the start-up and the shut-down.
    Integrity_SetFrameChecks(true);
    Integrity_Enforce("the start-up");
    return Runner_Running && Run_ExitCode == 0;
}

void GameDriver::Stop() {
    // Makes a second Stop, or one before any Start, do nothing.
    if (!m_running) return;
    m_running = false;
    // As when the window closes: the game ends before the shut-down.
    Runner_Running = false;
    Run_GameEnd();
    Runner_CloseIO();
    Runner_PostQuit();
    Runner_ShutDown();
    Run_FreeGlobals();
    Integrity_Enforce("the shut-down");
    // The simulated clock stays in place until the shut-down and its checks are over.
    Run_SetClock({});
    GameLink_SetInit(nullptr);
}

// Returns the number of frames run, which is below n if the game ends early: when it stops during
// the fourth of ten, the result is 4. A further call then returns 0.
int32_t GameDriver::Frames(int32_t n) {
    int32_t run = 0;
    for (; run < n && Runner_Running; ++run) {
        IO_SnapshotTouchPoints();
        Run_Frame();
        Runner_ProcessMessages();
    }
    return run;
}

// Takes a position in the game's base size and scales it to the window's client area: with a base
// width of 1920 and a client width of 960, x = 960 becomes 480.
void GameDriver::MoveMouse(int32_t x, int32_t y) {
    const WindowState& window = g_Window;
    // Guards the divisions. While no base size is known, the position is passed on unscaled.
    if (window.baseWidth > 0 && window.baseHeight > 0) {
        x = static_cast<int32_t>(std::lround(static_cast<double>(x) * window.clientWidth / window.baseWidth));
        y = static_cast<int32_t>(
            std::lround(static_cast<double>(y) * window.clientHeight / window.baseHeight));
    }
    // Kept in client coordinates, already scaled, because Press and Release send these values as
    // they are.
    m_mouseX = x, m_mouseY = y;
    WindowEvent event;
    event.kind = WindowEventKind::MouseMove;
    event.x = x, event.y = y;
    Window_Proc(event);
}

void GameDriver::Press(int32_t button) {
    MouseButton(WindowEventKind::MouseDown, button, m_mouseX, m_mouseY);
}

void GameDriver::Release(int32_t button) {
    MouseButton(WindowEventKind::MouseUp, button, m_mouseX, m_mouseY);
}

// Sends only the key-down event, so a caller that wants a single press must follow it with
// ReleaseKey.
void GameDriver::PressKey(int32_t key) {
    WindowEvent event;
    event.kind = WindowEventKind::KeyDown;
    event.key = key;
    Window_Proc(event);
}

void GameDriver::ReleaseKey(int32_t key) {
    WindowEvent event;
    event.kind = WindowEventKind::KeyUp;
    event.key = key;
    Window_Proc(event);
}

// The value starts unset, so if the read writes nothing the result is NaN. It is released after
// its number has been taken.
double GameDriver::GlobalNumber(GameVariable v) {
    RValue value;
    RValue_SetUnset(&value);
    Game_GetGlobal(v, ARRAY_INDEX_NONE, &value);
    const double number = NumberOf(&value);
    RValue_FreeAndSetUndefined(&value);
    return number;
}

CInstance* GameDriver::First(int32_t object) {
    CInstance* first = nullptr;
    ForEachLive(object, [&](CInstance* instance) {
        if (first == nullptr) first = instance;
    });
    return first;
}

// The list is a snapshot of plain pointers. Later frames may destroy the instances, so take it
// again after stepping the game.
std::vector<CInstance*> GameDriver::All(int32_t object) {
    std::vector<CInstance*> all;
    ForEachLive(object, [&](CInstance* instance) { all.push_back(instance); });
    return all;
}

int32_t GameDriver::Count(int32_t object) {
    int32_t count = 0;
    ForEachLive(object, [&](CInstance*) { ++count; });
    return count;
}

double GameDriver::InstanceNumber(CInstance* instance, GameVariable v) {
    RValue value;
    RValue_SetUnset(&value);
    Variable_GetValue(instance, Game_VariableId(v), ARRAY_INDEX_NONE, &value, false, false);
    const double number = NumberOf(&value);
    RValue_FreeAndSetUndefined(&value);
    return number;
}

// Reads through the built-in variable getters with self as the instance, where InstanceNumber uses
// the general variable lookup.
double GameDriver::BuiltinNumber(GameVariable v, CInstance* self) {
    RValue value;
    RValue_SetUnset(&value);
    Variable_GetBuiltIn(self, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
    const double number = NumberOf(&value);
    RValue_FreeAndSetUndefined(&value);
    return number;
}
