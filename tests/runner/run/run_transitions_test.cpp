// Room transitions, game start, restart and end, with the event log of a writer-made game.
#include "runner/run/run_transitions.h"

#include "base/memory/memory_manager_control.h"
#include "datawin/list_chunks.h"
#include "debug/link/debug_link_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/particle/legacy_effects.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "input/input_access.h"
#include "input/input_messages.h"
#include "input/input_step.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/run_pending.h"
#include "room/room_start.h"
#include "runner/game_run_world.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"
#include "runner/time/frame_clock.h"
#include "runtime/state/debug_event_log.h"
#include "support/console_capture.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

using world::Entry;
using world::Event;
using world::Object;

namespace {

constexpr int32_t kKeyA = 65;
// Render state 12: blending, 1 by default.
constexpr int kBlending = 12;

// Codes of the controller (persistent): Create 1, Room Start 2, Room End 3, Game Start 4, Game End 5;
// of the thing: Create 6, Room Start 7, Room End 8; room creation codes 10 (rm_a), 11 (rm_b).
GameInfo ThreeRooms() {
    GameInfo game;
    game.header.lastInstanceId = 100010;
    game.header.roomOrder = {0, 1, 2};
    ObjectInfo controller =
        Object("ctrl", -1, {Event(0, 0, 1), Event(7, 4, 2), Event(7, 5, 3), Event(7, 2, 4), Event(7, 3, 5)});
    controller.persistent = true;
    game.objects = {controller, Object("thing", -1, {Event(0, 0, 6), Event(7, 4, 7), Event(7, 5, 8)})};
    RoomInfo a, b, c;
    a.name = "rm_a";
    a.creationCode = 10;
    a.instances = {Placed(0, 100001), Placed(1, 100002)};
    b.name = "rm_b";
    b.persistent = true;
    b.creationCode = 11;
    b.instances = {Placed(1, 100003)};
    c.name = "rm_c";
    game.rooms = {a, b, c};
    return game;
}

class RunTransitionsTest : public GameRunWorld {
  protected:
    void AfterGameEnd() override {
        Particle_FreeAll();
        IO_Clear();
    }

    // Runs the pending room action as the frame does after its step; the log of what it ran.
    static std::vector<std::string> Change() {
        Log().clear();
        Run_HandleRoomChange();
        return Log();
    }
};

} // namespace

TEST_F(RunTransitionsTest, TheGameStartsInTheFirstRoom) {
    ASSERT_TRUE(Load(ThreeRooms()));
    testing::internal::CaptureStdout();
    Run_Start();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Runner_Running);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:100001", "6:100002", "4:100001", "10:-1", "2:100001",
                                               "7:100002"}));
    EXPECT_EQ(Run_RoomStateCount(), 3) << "the table holds a state for every room";
    EXPECT_NE(output.find("About to startroom\n"), std::string::npos) << output;
    EXPECT_NE(output.find("**********************************.\nEntering main loop.\n"), std::string::npos);
}

// A switch: Room End in the old room, Room Start (with creation code) in the new one; the persistent
// controller goes along; a persistent room visited again creates nothing twice.
TEST_F(RunTransitionsTest, SwitchingRoomsCarriesPersistentInstances) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    Command_RoomGoto(1, 0);
    // The carried controller joins the room after the room's own instances.
    EXPECT_EQ(Change(), (std::vector<std::string>{"3:100001", "8:100002", "6:100003", "11:-1", "7:100003",
                                                  "2:100001"}));
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 1);
    Command_RoomGoto(2, 0);
    EXPECT_EQ(Change(), (std::vector<std::string>{"8:100003", "3:100001", "2:100001"}));
    Command_RoomGoto(1, 0);
    EXPECT_EQ(Change(), (std::vector<std::string>{"3:100001", "7:100003", "2:100001"}));
    EXPECT_EQ(Run_GetCurrentRoom()->active.count, 2);
}

// A restart runs Room End with Game End, then Game Start and Room Start of the first room, in one go.
TEST_F(RunTransitionsTest, ARestartEndsAndStartsInOneFrame) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    Command_RoomGoto(1, 0);
    Change();
    Command_GameRestart();
    EXPECT_EQ(Change(), (std::vector<std::string>{"8:100003", "3:100001", "5:100001", "1:100001", "6:100002",
                                                  "4:100001", "10:-1", "2:100001", "7:100002"}));
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 0);
    EXPECT_TRUE(Runner_Running);
}

// game_end stops the main loop; the game's end then runs Room End with Game End.
TEST_F(RunTransitionsTest, TheEndStopsTheLoop) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    Command_GameEnd();
    Log().clear();
    EXPECT_TRUE(Run_HandleRoomChange());
    EXPECT_FALSE(Runner_Running);
    EXPECT_TRUE(Log().empty());
    Run_GameEnd();
    EXPECT_EQ(Log(), (std::vector<std::string>{"3:100001", "8:100002", "5:100001"}));
    EXPECT_EQ(Run_GetCurrentRoom(), nullptr);
}

// A pending action that names no room (a damaged state, a bad snapshot) ends the game as a failed
// room change does: the current room stays, nothing runs, and the main loop stops.
TEST_F(RunTransitionsTest, ASwitchToNoRoomEndsTheGame) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    for (int32_t bad : {3, INT32_MAX, -5}) {
        Run_PendingRoomAction = bad;
        Log().clear();
        const std::string printed = DebugConsoleOutput([] { EXPECT_TRUE(Run_HandleRoomChange()); });
        EXPECT_EQ(printed,
                  "Unable to change to room " + std::to_string(bad) + ": no such room, ending the game\n");
        EXPECT_FALSE(Runner_Running) << bad;
        EXPECT_EQ(Run_PendingRoomAction, -400) << bad;
        EXPECT_TRUE(Log().empty()) << bad;
        EXPECT_EQ(Run_GetCurrentRoomIndex(), 0) << bad;
        EXPECT_EQ(Run_RoomStateCount(), 3) << bad;
        Runner_Running = true;
        Run_PendingRoomAction = -1;
    }
    // The snapshot's hook switches rooms directly.
    Run_SwitchRoom(7);
    EXPECT_FALSE(Runner_Running);
    EXPECT_EQ(Run_PendingRoomAction, -400);
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 0);
}

// A file without rooms can still name a first room: the game ends at its start instead of making a room
// state for every index up to the one named.
TEST_F(RunTransitionsTest, AFirstRoomTheGameDoesNotHaveEndsTheGameAtItsStart) {
    for (uint32_t first : {0u, 0x7FFFFFFFu}) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.roomOrder = {first};
        DataWin_WriteGeneralHeader(w, header);
        DataWin_WriteObjects(w, {Object("thing")}, 17);
        const std::vector<uint8_t> bytes = w.Finish();
        Reset();
        Runner_RegisterChunkReaders();
        world::UseCodeTable();
        ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData));
        const std::string printed = DebugConsoleOutput([] { Run_Start(); });
        EXPECT_NE(printed.find("Unable to start the game in room " + std::to_string(first) +
                               ": no such room, ending the game\n"),
                  std::string::npos)
            << printed;
        EXPECT_FALSE(Runner_Running);
        EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END_AFTER_ERROR);
        EXPECT_EQ(Run_RoomStateCount(), 0);
        EXPECT_EQ(Run_GetCurrentRoom(), nullptr);
        Run_PendingRoomAction = -1;
        Run_GameEnd();
        g_Profiler.Shutdown();
    }
}

// A room change asked for in the first room's Room Start is carried out right after the game's start.
TEST_F(RunTransitionsTest, AChangeInTheFirstRoomStartRunsBeforeTheFirstStep) {
    ASSERT_TRUE(Load(ThreeRooms()));
    world::Hooks()[2] = [](CInstance*, CInstance*) {
        if (Run_GetCurrentRoomIndex() == 0) Command_RoomGoto(2, 0);
    };
    Run_Start();
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 2);
    EXPECT_EQ(Run_PendingRoomAction, -1);
    EXPECT_EQ(Log().back(), "2:100001");
}

// The game's start first sets up the effects, puts back the render states that the preparation saved
// (keeping them saved for a restart) and builds the per-event object lists, then initialises the
// extensions.
TEST_F(RunTransitionsTest, TheGameStartPutsBackThePreparedRenderStates) {
    ASSERT_TRUE(Load(ThreeRooms()));
    RenderStateManager::PopStates();
    RenderStateManager::SetRenderState(kBlending, 0);
    RenderStateManager::PushStates(); // as the preparation does
    const int depth = RenderStateManager::StackDepth();
    RenderStateManager::SetRenderState(kBlending, 1);
    testing::internal::CaptureStdout();
    Run_Start();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RenderStateManager::GetRenderState(kBlending), 0u);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    size_t at = 0;
    for (const char* line : {"Done g_EffectsManager.Init()\n", "Done RenderStateManager\n",
                             "Done ObjectLists\n", "Done Extension_Initialize\n"}) {
        at = output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << output;
    }
}

// An end asked for during the game's start keeps the first room from starting.
TEST_F(RunTransitionsTest, AnEndBeforeTheFirstRoomStopsTheStart) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_PendingRoomAction = RUN_ACTION_END;
    Runner_Running = true;
    Run_GameStart();
    EXPECT_FALSE(Runner_Running);
    EXPECT_TRUE(Log().empty());
    Run_PendingRoomAction = -1;
}

// A game whose object lists cannot be made ends before its first room: the heap refuses from each of
// the start's requests in turn until the refusal meets the object lists.
TEST_F(RunTransitionsTest, AGameStartWithoutMemoryForItsObjectListsEnds) {
    ASSERT_TRUE(Load(ThreeRooms()));
    bool met = false;
    for (int64_t allowed = 0; allowed < 400 && !met; ++allowed) {
        Runner_Running = true;
        Run_PendingRoomAction = -1;
        Log().clear();
        const std::string printed = DebugConsoleOutput([&] {
            MemoryManager_SetThreadHeapCountdown(allowed);
            try {
                Run_GameStart();
            } catch (const std::bad_alloc&) {
            }
            MemoryManager_SetThreadHeapCountdown(-1);
        });
        met = printed.find("Out of memory: the object lists are kept as they were") != std::string::npos;
        if (!met) continue;
        EXPECT_NE(printed.find("Unable to start the game: no memory for the object lists, ending the game\n"),
                  std::string::npos);
        EXPECT_FALSE(Runner_Running);
        EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END_AFTER_ERROR);
        EXPECT_TRUE(Log().empty()) << "no room started";
    }
    EXPECT_TRUE(met) << "no refusal met the object lists";
    Run_PendingRoomAction = -1;
}

// A restart leaves nothing of the old game to the new one: keys and buttons held before it are not held
// in the new game's first events, the render states are back at their defaults, and the ready-made
// effects' particles are gone (as at every room start).
TEST_F(RunTransitionsTest, ARestartStartsFromCleanInputRenderStatesAndEffects) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    IO_StartStep(); // the run's first step takes over the state as it is
    IO_OnKeyDown(kKeyA, 0, false);
    IO_OnMouseDown(1, 10, 10);
    IO_StartStep();
    ASSERT_TRUE(IO_Key_Down(kKeyA));
    ASSERT_TRUE(IO_Button_Down(1, 0));
    RenderStateManager::SetRenderState(kBlending, 0);
    Effect_Create(true, 1, 50, 50, 1, 0xFFFFFF);
    ASSERT_GT(ParticleSystem_CountParticles(Effect_BelowSystem()), 0);

    static bool heldAtGameStart;
    heldAtGameStart = true;
    world::Hooks()[4] = [](CInstance*, CInstance*) {
        heldAtGameStart = IO_Key_Down(kKeyA) || IO_Button_Down(1, 0);
    };
    Command_GameRestart();
    Change();
    EXPECT_FALSE(heldAtGameStart);
    EXPECT_EQ(RenderStateManager::GetRenderState(kBlending), 1u);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_BelowSystem()), 0);
    IO_StartStep();
    EXPECT_FALSE(IO_Key_Down(kKeyA)) << "nor in the first step after it";
    EXPECT_FALSE(IO_Button_Down(1, 0));
}

// Effects made in one room do not carry into the next.
TEST_F(RunTransitionsTest, ARoomSwitchClearsTheReadyMadeEffects) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    Effect_Create(false, 3, 50, 50, 2, 0xFF0000);
    Effect_Create(true, 4, 60, 60, 0, 0x00FF00);
    ASSERT_GT(ParticleSystem_CountParticles(Effect_AboveSystem()), 0);
    ASSERT_GT(ParticleSystem_CountParticles(Effect_BelowSystem()), 0);
    Command_RoomGoto(2, 0);
    Change();
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_AboveSystem()), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_BelowSystem()), 0);
}

// A game that logs debugger events logs each room switch with both rooms' names, and each restart.
TEST_F(RunTransitionsTest, SwitchesAndRestartsAreLoggedForTheDebugger) {
    struct Case {
        uint8_t debuggerOff;
        std::vector<std::string> events;
    } cases[] = {
        {0, {"2 Room switch from rm_a to rm_b", "2 Room switch from rm_b to rm_c", "2 Game restarted"}},
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debuggerOff);
        GameInfo game = ThreeRooms();
        game.header.debuggerOff = c.debuggerOff;
        ASSERT_TRUE(Load(game));
        Run_Start();
        Debug_TakeEvents();
        Command_RoomGoto(1, 0);
        Change();
        Command_RoomGoto(2, 0);
        Change();
        Command_GameRestart();
        Change();
        std::vector<std::string> events;
        for (const DebugEvent& event : Debug_TakeEvents())
            events.push_back(std::to_string(event.category) + " " + event.text);
        EXPECT_EQ(events, c.events);
        Run_GameEnd();
        Runner_Running = false;
        Reset();
    }
}

// A restart that the debugger asked for is settled before the restarted game's Game Start runs.
TEST_F(RunTransitionsTest, ADebuggerRestartIsSettledBeforeTheGameStarts) {
    ASSERT_TRUE(Load(ThreeRooms()));
    Run_Start();
    bool pendingAtGameStart = true;
    world::Hooks()[4] = [&](CInstance*, CInstance*) { pendingAtGameStart = g_DebugLink.restartPending; };
    g_DebugLink.restartPending = true;
    Command_GameRestart();
    Change();
    EXPECT_FALSE(pendingAtGameStart);
    EXPECT_FALSE(g_DebugLink.restartPending);
}
