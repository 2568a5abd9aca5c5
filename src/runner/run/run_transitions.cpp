/*
 * Starts and ends the game and moves it between rooms, as Run_PendingRoomAction asks. A room index
 * leads to Run_SwitchRoom, a restart runs Run_GameEnd and then Run_GameStart in the same call, and
 * an end just clears Runner_Running. These two globals carry the outcome back: a failure that ends
 * the game here sets the pending action to an end after an error and clears the flag, so the frame
 * and the main loop agree. Run_GameStart takes back render states saved earlier, so the
 * preparation has to come before it.
 */
#include "runner/run/run_transitions.h"

#include "audio/audio_system.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/time/game_clock.h"
#include "debug/link/debug_link.h"
#include "debug/profiler.h"
#include "gfx/display/display_state.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/effects/effects_manager.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/virtual_keys.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/run_pending.h"
#include "loader/game_options.h"
#include "room/carried_instances.h"
#include "room/layers/layer_effects.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/run_globals.h"
#include "runner/errors/unhandled_exception.h"
#include "runner/run/run_commands.h"
#include "runner/state/frame_state.h"
#include "runner/state/runner_options.h"
#include "runner/state/runner_state.h"
#include "runner/time/frame_clock.h"
#include "runner/window/message_pump.h"
#include "runner/window/window_commands.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/gc/gc.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/state/loaded_game.h"
#include "script/extensions/extension_setup.h"
#include "sprite/font/text.h"

#include <new>

namespace {

constexpr int32_t kFullCollection = 4;

bool EndAsked(int32_t action) {
    return action == RUN_ACTION_END || action == RUN_ACTION_END_AFTER_ERROR;
}

// Only a damaged data file, saved state or snapshot names a room the game does not have: the game
// ends as after a failed room change, and no room is made for it.
bool EndedForMissingRoom(int32_t n, const char* change) {
    if (Room_Exists(n)) return false;
    DebugConsole().Output("Unable to %s room %d: no such room, ending the game\n", change, n);
    // Written over the room index that was refused, so that index is not tried again.
    Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
    Runner_Running = false;
    return true;
}

} // namespace

bool Run_HandleRoomChange() {
    // Copied first, since the calls below can change the pending action while the choice must rest
    // on what was asked. For example 3 switches to room 3, and -200 ends the game and starts it
    // again.
    const int32_t action = Run_PendingRoomAction;
    if (EndAsked(action)) {
        Runner_Running = false;
        return true;
    }
    if (action == RUN_ACTION_NONE) return false;
    if (action == RUN_ACTION_RESTART) {
        Run_GameEnd();
        Gamepad_PostDiscovered();
        // The debugger's breakpoints are back before the new game's first events run.
        Debug_ApplyPendingRestart();
        Run_GameStart();
        return false;
    }
    Run_SwitchRoom(action);
    // The switch clears the running flag when the room does not exist, and that is how the refusal
    // reaches the caller.
    return !Runner_Running;
}

void Run_SwitchRoom(int32_t n) {
    // Stands before the name lookups and the Room End, so a refused room is not logged as a switch
    // and no end events run for it.
    if (EndedForMissingRoom(n, "change to")) return;
    if (Debug_EventsOn())
        Debug_LogEvent(2, "Room switch from %s to %s", Room_GetName(Run_GetCurrentRoomIndex()),
                       Room_GetName(n));
    MemoryManager_TraceEvent("SwitchRoom to %s", Room_GetName(n));
    Run_RoomEnd(false);
    // Placed between the two rooms: keys left by the old room, or added by its end events, go,
    // while keys that the new room's start adds stay.
    IO_VirtualKey_DeleteAll();
    Run_RoomStart(n, false);
}

void Run_GameStart() {
    // A restart comes through here as well, so the effects are set up only when they are not
    // already.
    if (!EffectsManager::IsInitialised()) LayerEffects_Init();
    ReleaseConsole().Output("Done g_EffectsManager.Init()\n");
    // The render states saved when the game was prepared: a restart starts from them too.
    RenderStateManager::PopStates();
    // Saved again at once, so that the pop of the next restart has a set to take back.
    RenderStateManager::PushStates();
    ReleaseConsole().Output("Done RenderStateManager\n");
    // Without its object lists no instance of the game would get its events: the game ends.
    if (!ObjectLists_Build()) {
        DebugConsole().Output("Unable to start the game: no memory for the object lists, ending the game\n");
        Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
        Runner_Running = false;
        return;
    }
    ReleaseConsole().Output("Done ObjectLists\n");
    if (!Extension_Initialize()) return;
    ReleaseConsole().Output("Done Extension_Initialize\n");
    // Run_GameEnd frees the room states, so every start has to size them again before a room is
    // entered.
    Run_SizeRoomStates(Room_CountResources());
    if (!Run_CarriedInstances().empty()) {
        ReleaseConsole().Output("Doing Persistent Instances\n");
        Run_FreePersistentInstances();
        ReleaseConsole().Output("Done Persistent Instances\n");
    }
    // Read only at this point, so that an end asked for while the extensions were initialised
    // still stops the start.
    int32_t action = Run_PendingRoomAction;
    if (EndAsked(action)) {
        DebugConsole().Output("Game ended before loading first room\n");
        Runner_Running = false;
        return;
    }
    // A restart can arrive here with its own -200 still pending, and a plain start with nothing
    // pending; both take the first room. A room index asked for earlier is kept: with 5 pending
    // the game starts in room 5.
    if (action == RUN_ACTION_RESTART || action == RUN_ACTION_NONE) action = Room_First();
    // A game without a room order starts in no room.
    if (action >= 0 && EndedForMissingRoom(action, "start the game in")) return;
    ReleaseConsole().Output("About to startroom\n");
    Run_RoomStart(action, true);
    // Tested once and not in a loop: a change that this second room's start asks for in turn is
    // left to the frame's Run_HandleRoomChange.
    if (Run_PendingRoomAction >= 0) Run_SwitchRoom(Run_PendingRoomAction);
    MemoryManager_DumpMemory(nullptr, nullptr, false);
}

void Run_GameEnd() {
    try {
        // The end events run first, while the room states and the extensions are still there for
        // their scripts. An exception from here or from a later step goes straight to the handlers
        // below, and the remaining steps are skipped.
        Run_RoomEnd(true);
        IO_VirtualKey_DeleteAll();
        Run_FreeRoomStates();
        if (!Extension_CallFinalFunctions()) return;
        Window_SetCursor(0);
        // A restart starts the game again in this process: nothing of the old game may still sound or
        // draw differently (a looping voice would play on beside the new game's).
        Audio_StopAll(true);
        GR_Text_Reset();
        RenderStateManager::SetDefaults();
        CollisionTree_Reset();
        LayerEffects_ReleaseAll();
        // Comes last, so that objects held only by the rooms, voices or effects released above can
        // be collected too.
        GC_Collect(kFullCollection);
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
}

void Run_Start() {
    if (!Runner_Running) {
        // Set before the start and not after it, because Run_GameStart clears the flag when the
        // game cannot begin, and setting it later would hide that.
        Runner_Running = true;
        Run_GameStart();
    }
    if (!g_LoadedGame.debuggerOff)
        g_Profiler.Init(g_RunnerOptions.profileDumpPath, g_RunnerOptions.profileDumpSeconds,
                        !g_LoadedGame.newerLayout);
    RunFrameState& frame = g_RunFrame;
    const int64_t now = Run_Clock().now();
    // One reading serves all three, so the first step's delta counts from here rather than from an
    // old or zero time.
    frame.stepStart = frame.frameStart = frame.secondStart = now;
    frame.fps = frame.framesThisSecond = 0;
    Runner_ProcessMessages();
    ReleaseConsole().Output("**********************************.\n");
    ReleaseConsole().Output("Entering main loop.\n");
    ReleaseConsole().Output("**********************************.\n");
    // Read again after the message pump and the console lines, so the time they took is not passed
    // to the time sources as part of the first frame.
    frame.lastClock = Run_Clock().now();
    Debug_StartPausedIfWaited();
}

void Game_Prepare() {
    // Other games take their rate from the current room's speed, so they need no game clock set
    // here.
    if (g_LoadedGame.newerLayout) {
        GR_Draw_SetColour(g_LoadedGame.drawColourSet ? g_LoadedGame.drawColour : 0);
        GameClock_SetFps(g_LoadedGame.gameSpeed);
    }
    g_RunGlobals.lives = -1;
    g_RunGlobals.score = 0;
    g_RunFrame.drawnFrames.Set(0);
    g_RunGlobals.transitionKind = 0;
    g_RunGlobals.cursorSprite = -1;
    Window_SetCursor((g_Options.bits & OPTION_SHOW_CURSOR) != 0 ? 0 : -1);
    GR_D3D_SetTexInterpolation(g_Display.interpolate);
}
