#include "runner/run/run_commands.h"

#include "debug/link/debug_link.h"
#include "instance/instances/run_pending.h"
#include "loader/game_data.h"
#include "room/run_globals.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "script/code/code.h"

int32_t Run_ExitCode = 0;
bool Run_GameEnding = false;

namespace {

bool s_gameEndScriptsRun = false;

void RunGameEndScripts() {
    if (s_gameEndScriptsRun) return;
    s_gameEndScriptsRun = true;
    QXObjectBase* global = GC_GetGlobalObject();
    const DataList& scripts = g_GameData.gameEndScripts;
    for (uint32_t i = 0; i < scripts.count; ++i) {
        CCode code(static_cast<int32_t>(GameData_ListEntry(scripts, i)));
        RValue result{};
        result.kind = RVK_UNDEFINED;
        Code_Execute(global, global, &code, &result, 0);
        RValue_Free(&result);
    }
}

} // namespace

void Command_GameEnd() {
    // The debugger's restart is on its way: the game goes on into it rather than ending.
    if (Debug_RestartPending()) return;
    // A script error escaping the end scripts (a script's try catches it) must not leave the game
    // ending for ever, which would ignore every later game_end.
    struct Ending {
        Ending() { Run_GameEnding = true; }
        ~Ending() { Run_GameEnding = false; }
        Ending(const Ending&) = delete;
        Ending& operator=(const Ending&) = delete;
    } ending;
    RunGameEndScripts();
    Run_PendingRoomAction = RUN_ACTION_END;
}

void Command_GameRestart() {
    Run_PendingRoomAction = RUN_ACTION_RESTART;
    if (Debug_EventsOn()) Debug_LogEvent(2, "Game restarted");
}

void Run_ResetGameEndScripts() {
    s_gameEndScriptsRun = false;
}
