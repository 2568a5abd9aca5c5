/*
 * Takes loaded game data through a table of function pointers, one per preparation step, and
 * reports whether the game may start. PrepareGame reads the live table, which begins as a copy of
 * the constant defaults and can be changed through PrepareGame_Steps. A script or time-line
 * failure goes through Failed and ends the sequence at once, so later steps and the render-state
 * push do not run.
 */
#include "runner/run/prepare_game.h"

#include "audio/audio_system.h"
#include "base/console/console.h"
#include "gfx/draw/render_state_manager.h"
#include "instance/events/timeline.h"
#include "instance/instances/object.h"
#include "instance/instances/run_pending.h"
#include "room/room_table.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_transitions.h"
#include "runtime/state/runner_settings.h"
#include "script/code/script_table.h"
#include "sequence/objects/sequence_data.h"
#include "storage/show_message.h"

namespace {

void AudioInit() {
    Audio_Init();
}

bool ScriptPrepare() {
    // Hands Script_Prepare a check that turns true once the pending room action is RUN_ACTION_END.
    return Script_Prepare([] { return Run_PendingRoomAction == RUN_ACTION_END; });
}

constexpr PrepareSteps kPrepareSteps = {
    AudioInit,      Game_Prepare, ScriptPrepare,       TimeLine_Prepare,
    Object_Prepare, Room_Prepare, Sequence_PrepareAll, Audio_Prepare,
};

PrepareSteps s_steps = kPrepareSteps;

// Returns false in every case, so a caller can report and leave in one statement.
bool Failed(const char* message) {
    ReleaseConsole().Output("%s\n", message);
    if (!g_RunnerSettings.headless) Platform_ShowMessage(message);
    return false;
}

} // namespace

PrepareSteps& PrepareGame_Steps() {
    return s_steps;
}

void PrepareGame_ResetSteps() {
    s_steps = kPrepareSteps;
}

bool PrepareGame() {
    // A reference, not a copy: an entry replaced by an earlier step takes effect in this same run.
    const PrepareSteps& steps = s_steps;
    ReleaseConsole().Output("Audio_Init()\n");
    steps.audioInit();
    ReleaseConsole().Output("Game_Prepare()\n");
    steps.gamePrepare();
    ReleaseConsole().Output("Script_Prepare() \n");
    if (!steps.scriptPrepare()) return Failed("Failed to compile the scripts.");
    ReleaseConsole().Output("TimeLine_Prepare() \n");
    if (!steps.timeLinePrepare()) return Failed("Failed to compile the actions in the time lines.");
    ReleaseConsole().Output("Object_Prepare() \n");
    steps.objectPrepare();
    ReleaseConsole().Output("Room_Prepare() \n");
    steps.roomPrepare();
    steps.sequencePrepare();
    steps.audioPrepare();
    // The game's start (and every restart) puts these states back.
    RenderStateManager::PushStates();
    ReleaseConsole().Output("Finished PrepareGame() \n");
    return true;
}
