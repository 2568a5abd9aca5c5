// The game-flow built-ins and their run commands.
#include "runner/builtins/game_flow_builtins.h"

#include "base/console/console.h"
#include "base/time/game_clock.h"
#include "datawin/list_chunks.h"
#include "debug/link/debug_link_state.h"
#include "room/room_world.h"
#include "runner/run/install_order.h"
#include "runner/run/run_commands.h"
#include "runner/time/frame_clock.h"
#include "runtime/registries/code_variable.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<int64_t> g_sleeps;

class GameFlowTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Runner_InstallHooks();
        Function_Game_Init();
        GameSpeed_InitFunctions();
        Run_ExitCode = 0;
        Run_ResetGameEndScripts();
        g_sleeps.clear();
        Run_SetClock({nullptr, [](int64_t microseconds, bool precise) {
                          EXPECT_FALSE(precise);
                          g_sleeps.push_back(microseconds);
                      }});
    }
    void TearDown() override {
        Run_SetClock({});
        Function_FreeTable();
        GameClock_SetFps(0);
        Run_ExitCode = 0;
        Run_PendingRoomAction = -1;
        RoomWorld::TearDown();
    }

    // Three rooms in the order 2, 0, 1; KVEN runs code 9.
    static bool LoadRooms() {
        GameInfo game;
        game.rooms.resize(3);
        game.header.roomOrder = {2, 0, 1};
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, game.header);
        DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
        DataWin_WriteCodeIds(w, "KVEN", {9});
        const std::vector<uint8_t> bytes = w.Finish();
        world::UseCodeTable();
        return DataWin_RunLoader(bytes.data(), bytes.size());
    }
};

std::string Captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

// game_end with a code keeps it: a later game_end without one ends with the same code. The game-end
// scripts run once, and game_end inside them does nothing.
TEST_F(GameFlowTest, GameEndKeepsItsCodeAndRunsTheEndScriptsOnce) {
    ASSERT_TRUE(LoadRooms());
    int scriptRuns = 0;
    world::Hooks()[9] = [&](CInstance*, CInstance*) {
        ++scriptRuns;
        CallBuiltin("game_end", Reals({7}));
    };
    EXPECT_EQ(Captured([] { CallBuiltin("game_end", Reals({3})); }), "###game_end###3\n");
    EXPECT_EQ(Run_ExitCode, 7); // the script's code is stored; its game_end does nothing more
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END);
    EXPECT_EQ(scriptRuns, 1);
    EXPECT_FALSE(Run_GameEnding);

    Run_PendingRoomAction = -1;
    EXPECT_EQ(Captured([] { CallBuiltin("game_end"); }), "###game_end###7\n");
    EXPECT_EQ(Run_ExitCode, 7);
    EXPECT_EQ(scriptRuns, 1);
}

// An error escaping a game-end script (a script's try around game_end catches it) leaves the game
// able to end: a later game_end is taken, without running the scripts again.
TEST_F(GameFlowTest, AnErrorInAGameEndScriptLeavesTheGameAbleToEnd) {
    ASSERT_TRUE(LoadRooms());
    int scriptRuns = 0;
    world::Hooks()[9] = [&](CInstance*, CInstance*) {
        ++scriptRuns;
        Code_RaiseErrorText("end script failed");
    };
    Captured([] { EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("game_end"); }), "end script failed"); });
    EXPECT_FALSE(Run_GameEnding);
    Captured([] { CallBuiltin("game_end"); });
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END);
    EXPECT_EQ(scriptRuns, 1);
}

// While a restart asked for by the debugger is on its way, game_end neither runs the end scripts nor
// replaces the restart with an end.
TEST_F(GameFlowTest, GameEndWaitsForADebuggerRestart) {
    ASSERT_TRUE(LoadRooms());
    int scriptRuns = 0;
    world::Hooks()[9] = [&](CInstance*, CInstance*) { ++scriptRuns; };
    g_DebugLink.restartPending = true;
    Command_GameRestart();
    Captured([] { CallBuiltin("game_end"); });
    g_DebugLink.restartPending = false;
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_RESTART);
    EXPECT_EQ(scriptRuns, 0);
}

TEST_F(GameFlowTest, RoomOrderQueries) {
    ASSERT_TRUE(LoadRooms());
    struct Case {
        const char* name;
        double room;
        double answer;
    };
    const Case cases[] = {{"room_next", 2, 0},      {"room_next", 0, 1},      {"room_next", 1, -1},
                          {"room_next", 7, -1},     {"room_previous", 1, 0},  {"room_previous", 0, 2},
                          {"room_previous", 2, -1}, {"room_previous", -3, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltinNumber(c.name, Reals({c.room})), c.answer) << c.name << "(" << c.room << ")";
}

// Room changes: a room that does not exist raises and, when execution goes on, ends the game; no room
// change is taken once the end is pending; a later request replaces an earlier one.
TEST_F(GameFlowTest, RoomRequests) {
    ASSERT_TRUE(LoadRooms());
    Run_RoomStart(1, true);
    // An error a script catches still ends the game: the room that does not exist is never pending.
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("room_goto", Reals({9})); }), "Unexisting room number: 9");
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END_AFTER_ERROR);
    Run_PendingRoomAction = -1;
    {
        testvalues::MutedErrors muted;
        CallBuiltin("room_goto_next");
        EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END_AFTER_ERROR);
    }
    Run_PendingRoomAction = -1;
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("room_goto_next"); }),
              "Moving to next room after the last room.");
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END_AFTER_ERROR);
    Run_PendingRoomAction = -1;
    CallBuiltin("game_restart");
    CallBuiltin("room_goto_previous");
    EXPECT_EQ(Run_PendingRoomAction, 0);
    CallBuiltin("room_restart");
    EXPECT_EQ(Run_PendingRoomAction, 1);

    Run_PendingRoomAction = RUN_ACTION_END;
    DebugConsole().SetAvailable(true);
    EXPECT_EQ(Captured([] { CallBuiltin("room_goto", Reals({0})); }),
              "Unable to change room when exiting the game\n");
    DebugConsole().SetAvailable(false);
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END);
}

TEST_F(GameFlowTest, GameSpeed) {
    EXPECT_EQ(CallBuiltinNumber("game_get_speed", Reals({0})), 0);
    CallBuiltin("game_set_speed", Reals({50, 0}));
    EXPECT_EQ(CallBuiltinNumber("game_get_speed", Reals({0})), 50);
    EXPECT_EQ(CallBuiltinNumber("game_get_speed", Reals({5})), 20000);
    CallBuiltin("game_set_speed", Reals({30, 2})); // an unknown type changes nothing
    EXPECT_EQ(CallBuiltinNumber("game_get_speed", Reals({0})), 50);
    CallBuiltin("game_set_speed", Reals({25000, 1})); // microseconds per frame
    EXPECT_EQ(CallBuiltinNumber("game_get_speed", Reals({0})), 40);
    CallBuiltin("game_set_speed", Reals({0, 1})); // 0 stops the clock, no division
    EXPECT_EQ(g_GameClock.speed, 0);
    EXPECT_EQ(CallBuiltinNumber("game_get_speed", Reals({1})), 0);
    CallBuiltin("game_set_speed", Reals({60, 0}));
    // The error of a running game, whose names are loaded, is thrown to the script.
    Code_Variable_InitTables(0, 0);
    struct FreeNames {
        ~FreeNames() { Code_Variable_FreeTables(); }
    } freeNames;
    for (double value : {-1.0, std::nan("")}) {
        EXPECT_EQ(testvalues::ErrorOf([&] {
                      CallBuiltin("game_set_speed", Reals({value, 0}));
                  }),
                  "game_set_speed() - game time can't run backwards");
        EXPECT_EQ(g_GameClock.speed, 60);
    }
}

TEST_F(GameFlowTest, SleepIsCappedAndTransitionsAnswerMinusOne) {
    CallBuiltin("sleep", Reals({5000}));
    CallBuiltin("sleep", Reals({-1}));
    CallBuiltin("sleep", Reals({0}));
    CallBuiltin("sleep", Reals({12}));
    EXPECT_EQ(g_sleeps, (std::vector<int64_t>{3000000, 12000}));
    EXPECT_EQ(CallBuiltinNumber("transition_exists", Reals({1})), -1);
    EXPECT_EQ(CallBuiltinNumber("transition_define", Reals({1, 2})), -1);
}

TEST_F(GameFlowTest, SchedulerResolution) {
    EXPECT_EQ(CallBuiltinNumber("scheduler_resolution_get"), -1);
    CallBuiltin("scheduler_resolution_set", Reals({2}));
    EXPECT_GE(CallBuiltinNumber("scheduler_resolution_get"), 1);
    CallBuiltin("scheduler_resolution_set", Reals({0}));
    EXPECT_EQ(CallBuiltinNumber("scheduler_resolution_get"), -1);
}

