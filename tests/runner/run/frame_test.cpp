// The frame on an injected clock, with recording stand-ins for everything it calls.
#include "runner/run/run_frame.h"

#include "base/memory/memory_manager_control.h"
#include "base/time/game_clock.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "debug/link/debug_link.h"
#include "debug/profiler.h"
#include "debug/timing_markers.h"
#include "gfx/draw/draw_switches.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/run_pending.h"
#include "io/async_queue.h"
#include "io/buffer/buffer_table.h"
#include "room/room_world.h"
#include "runner/run/frame_services.h"
#include "runner/run/image_advance.h"
#include "runner/run/run_commands.h"
#include "runner/state/frame_state.h"
#include "runner/state/pause.h"
#include "runner/state/runner_state.h"
#include "runner/state/window_state.h"
#include "runner/time/frame_clock.h"
#include "runner/time/pacing.h"
#include "runner/window/runner_graphics.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "support/heap_failure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using world::Event;
using world::Object;

namespace {

std::vector<std::string> g_calls;
int64_t g_now = 0;
float g_refresh = 60;
bool g_sleepTiming = false;
std::vector<int64_t> g_sleeps;
// What a recorder does besides recording: set by a test for the call it names.
std::string g_actingCall;
std::function<void()> g_action;

void Call(const std::string& name) {
    g_calls.push_back(name);
    if (name == g_actingCall && g_action) g_action();
}

int64_t Now() {
    return g_now;
}
void Sleep(int64_t microseconds, bool) {
    g_sleeps.push_back(microseconds);
    g_now += microseconds;
}

#define RECORD(name) [] { Call(name); }

void InstallRecorders() {
    RunnerGraphics graphics{};
    graphics.beginFrame = RECORD("beginFrame");
    graphics.drawFrame = RECORD("drawFrame");
    graphics.endFrame = [](bool present) { Call(present ? "endFrame(present)" : "endFrame"); };
    graphics.applyPendingSize = RECORD("applyPendingSize");
    graphics.prepareDevice = RECORD("prepareDevice");
    graphics.refreshRate = [] { return g_refresh; };
    graphics.sleepTimingFallback = [] { return g_sleepTiming; };
    Runner_SetGraphics(graphics);

    FrameServices& services = Run_Services();
    services.advanceTimeSources = [](int64_t) { Call("advanceTimeSources"); };
    services.jobSleepHook = [](int64_t budget) {
        Call("jobSleepHook");
        return budget;
    };
    services.audioTick = RECORD("audioTick");
    services.resetRenderStates = RECORD("resetRenderStates");
    services.applyQueuedLoad = RECORD("applyQueuedLoad");
    services.inputStep = RECORD("inputStep");
    services.textureLoads = RECORD("textureLoads");
    services.roomCleanUp = RECORD("roomCleanUp");
    services.scrollBackgrounds = RECORD("scrollBackgrounds");
    services.videoTick = RECORD("videoTick");
    services.drawVirtualKeys = RECORD("drawVirtualKeys");
    services.collect = RECORD("collect");
    services.debuggerService = RECORD("debuggerService");

    RunPhases& phases = Run_Phases();
    phases.previousPositions = [](bool* timeLines, bool* paths) {
        Call("previousPositions");
        *timeLines = *paths = false;
    };
    phases.layerUpdate = RECORD("layerUpdate");
    phases.beginStep = RECORD("beginStep");
    phases.network = RECORD("network");
    phases.timeLines = RECORD("timeLines");
    phases.timeSources = RECORD("timeSources");
    phases.alarms = RECORD("alarms");
    phases.keyboard = RECORD("keyboard");
    phases.joysticks = RECORD("joysticks");
    phases.mouse = RECORD("mouse");
    phases.step = RECORD("step");
    phases.spriteEvents = RECORD("spriteEvents");
    phases.motion = [](bool) { Call("motion"); };
    phases.boundaries = RECORD("boundaries");
    phases.asyncResults = RECORD("asyncResults");
    phases.collisions = RECORD("collisions");
    phases.endStep = RECORD("endStep");
    phases.particles = RECORD("particles");
    phases.applyPendingChanges = RECORD("+");
}

#undef RECORD

class FrameTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        g_calls.clear();
        g_sleeps.clear();
        g_now = 1000000;
        g_actingCall.clear();
        g_action = nullptr;
        g_refresh = 60;
        g_sleepTiming = false;
        Run_SetClock({Now, Sleep});
        Run_ResetFrameState();
        g_RunFrame.lastClock = g_RunFrame.frameStart = g_RunFrame.stepStart = g_now;
        g_Window = WindowState{};
        InstallRecorders();
        Runner_Running = true;
    }
    void TearDown() override {
        Run_ResetServices();
        Runner_SetGraphics(RunnerGraphics{});
        Run_SetClock({});
        Run_ResetFrameState();
        Runner_Running = false;
        GameClock_SetFps(0);
        RoomWorld::TearDown();
    }
};

// The phases of the Update in their order, each but the first followed by the pending changes ("+").
const std::vector<std::string> kUpdate = {"previousPositions",
                                          "layerUpdate",
                                          "beginStep",
                                          "+",
                                          "network",
                                          "+",
                                          "+",
                                          "timeSources",
                                          "+",
                                          "alarms",
                                          "+",
                                          "keyboard",
                                          "+",
                                          "joysticks",
                                          "+",
                                          "mouse",
                                          "+",
                                          "step",
                                          "+",
                                          "spriteEvents",
                                          "motion",
                                          "+",
                                          "boundaries",
                                          "+",
                                          "asyncResults",
                                          "+",
                                          "collisions",
                                          "+",
                                          "endStep",
                                          "+",
                                          "particles"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST_F(FrameTest, AFrameRunsItsStepsInOrder) {
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_EQ(g_calls,
              Joined({{"advanceTimeSources", "jobSleepHook", "audioTick", "beginFrame", "resetRenderStates",
                       "applyQueuedLoad", "inputStep"},
                      kUpdate,
                      {"textureLoads", "roomCleanUp", "drawFrame", "+", "scrollBackgrounds", "videoTick", "+",
                       "collect", "drawVirtualKeys", "endFrame(present)", "debuggerService"}}));
    EXPECT_EQ(g_RunFrame.drawnFrames.Now(), 1);
}

// The drawn-frame count is a 32-bit field of saved games: past INT32_MAX it wraps.
TEST_F(FrameTest, TheDrawnFrameCountWrapsPastTheIntRange) {
    g_RunFrame.drawnFrames.Set(INT32_MAX);
    Run_Frame();
    EXPECT_EQ(g_RunFrame.drawnFrames.Now(), INT32_MIN);
}

// With the Draw events off (draw_enable_drawevent) the frame is neither drawn nor presented; the scroll,
// the video tick and the drawn-frame counter go on.
TEST_F(FrameTest, WithTheDrawEventsOffNothingIsDrawnOrPresented) {
    g_DrawEventsEnabled = false;
    Run_Frame();
    g_DrawEventsEnabled = true;
    EXPECT_EQ(g_calls, Joined({{"advanceTimeSources", "jobSleepHook", "audioTick", "beginFrame",
                                "resetRenderStates", "applyQueuedLoad", "inputStep"},
                               kUpdate,
                               {"textureLoads", "roomCleanUp", "scrollBackgrounds", "videoTick", "+",
                                "collect", "drawVirtualKeys", "endFrame", "debuggerService"}}));
    EXPECT_EQ(g_RunFrame.drawnFrames.Now(), 1);
}

// While the debugger holds the game the frame runs no step: only its clock, pacing and the poll.
TEST_F(FrameTest, ADebuggerPauseLeavesOnlyTheAudioTickAndThePoll) {
    g_DebuggerPaused = true;
    Run_Frame();
    g_DebuggerPaused = false;
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"advanceTimeSources", "jobSleepHook", "audioTick", "debuggerService"}));
    EXPECT_EQ(g_RunFrame.drawnFrames.Now(), 0);
}

// A room change asked for in the begin step stops the Update there; Draw, Scroll and the collector do
// not run and the frame is not presented; the room switch follows.
TEST_F(FrameTest, ARoomChangeInTheBeginStepSkipsTheRest) {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    game.objects = {Object("thing", -1, {Event(7, 4, 1), Event(7, 5, 2)})};
    RoomInfo first, second;
    first.name = "rm_first";
    first.instances = {Placed(0, 100001)};
    second.name = "rm_second";
    game.rooms = {first, second};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    g_calls.clear();
    Log().clear();
    g_actingCall = "beginStep";
    g_action = [] { Command_RoomGoto(1, 0); };
    Run_Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"advanceTimeSources", "jobSleepHook", "audioTick",
                                                 "beginFrame", "resetRenderStates", "applyQueuedLoad",
                                                 "inputStep", "previousPositions", "layerUpdate", "beginStep",
                                                 "+", "drawVirtualKeys", "endFrame", "debuggerService"}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"2:100001"})); // Room End of rm_first
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 1);
    EXPECT_EQ(Run_PendingRoomAction, -1);
    EXPECT_EQ(g_RunFrame.drawnFrames.Now(), 0);
}

// Time lines run only while an instance runs one; the pending changes after their place run anyway.
// With a physics world the collisions are the world's.
TEST_F(FrameTest, TimeLinesAndCollisionsRunOnlyWhenTheyApply) {
    Run_Phases().previousPositions = [](bool* timeLines, bool* paths) {
        *timeLines = true;
        *paths = false;
    };
    Run_Phases().physicsWorld = [] { return true; };
    Run_Step();
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "timeLines"), g_calls.end());
    EXPECT_EQ(std::find(g_calls.begin(), g_calls.end(), "collisions"), g_calls.end());
    const auto motion = std::find(g_calls.begin(), g_calls.end(), "motion");
    EXPECT_EQ(std::vector<std::string>(motion, g_calls.end()),
              (std::vector<std::string>{"motion", "+", "boundaries", "+", "asyncResults", "+", "endStep", "+",
                                        "particles"}));
}

TEST_F(FrameTest, ThePacingFollowsTheRateAndTheDisplay) {
    struct Case {
        float refresh;
        int32_t speed;
        int32_t swapInterval;
        int64_t sleep;
    };
    const Case cases[] = {{60, 30, 2, 0}, {60, 50, 1, 20000}, {144, 30, 1, 33333}, {60, 0, 1, 1000000}};
    GameInfo game;
    game.header.majorVersion = 1; // the older layout: the room's speed is the rate
    game.rooms.resize(1);
    game.header.roomOrder = {0};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    for (const Case& c : cases) {
        g_sleeps.clear();
        g_refresh = c.refresh;
        Run_GetCurrentRoom()->speed = c.speed;
        g_RunFrame.frameStart = g_RunFrame.lastClock = g_now;
        const int32_t rate = Run_Frame();
        EXPECT_EQ(g_RunFrame.swapInterval, c.swapInterval) << c.refresh << " Hz at " << c.speed;
        EXPECT_EQ(g_sleeps.front(), c.sleep) << c.refresh << " Hz at " << c.speed;
        EXPECT_EQ(rate, c.speed < 1 ? 1 : c.speed);
    }
    EXPECT_EQ(Run_GetCurrentRoom()->speed, 1); // a speed of 0 is raised to 1 in the room

    // When the present cannot wait for the display, or sleep timing was chosen, the frame sleeps and
    // leaves the interval alone.
    Run_GetCurrentRoom()->speed = 30;
    g_RunFrame.swapInterval = 5;
    for (const bool fallback : {true, false}) {
        g_sleepTiming = fallback;
        g_RunFrame.sleepTimingChosen = !fallback;
        g_sleeps.clear();
        g_RunFrame.frameStart = g_RunFrame.lastClock = g_now;
        Run_Frame();
        EXPECT_EQ(g_sleeps.front(), 33333);
        EXPECT_EQ(g_RunFrame.swapInterval, 5);
    }
    g_RunFrame.sleepTimingChosen = false;

    // With frame limiting off nothing is slept and the interval stays.
    g_sleeps.clear();
    g_RunFrame.frameLimiting = false;
    g_RunFrame.swapInterval = 7;
    Run_Frame();
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_EQ(g_RunFrame.swapInterval, 7);
}

// In the newer layout the game clock gives the rate: a stopped clock runs at 60 without a wait.
TEST_F(FrameTest, AStoppedGameClockRunsAtSixtyWithoutAWait) {
    g_LoadedGame.newerLayout = true;
    GameClock_SetFps(0);
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_EQ(g_sleeps, std::vector<int64_t>{0});
    GameClock_SetFps(30);
    g_refresh = 144;
    EXPECT_EQ(Run_Frame(), 30);
    EXPECT_EQ(g_sleeps.back(), 33333);
}

// A clock speed beyond the int32 range (game_set_speed(1e10, 0), or 1e-9 µs a frame) holds the rate at
// the top of the range: no wait, and no negative rate from the conversion.
TEST_F(FrameTest, AHugeGameClockSpeedHoldsTheRateAtTheTop) {
    g_LoadedGame.newerLayout = true;
    for (const double fps : {1e10, 1e15}) {
        GameClock_SetFps(fps);
        g_sleeps.clear();
        EXPECT_EQ(Run_Frame(), INT32_MAX) << fps;
        EXPECT_EQ(g_RunFrame.targetRate, INT32_MAX) << fps;
        EXPECT_EQ(g_sleeps, std::vector<int64_t>{0}) << fps;
    }
}

// A game that stopped running paces and returns before its step.
TEST_F(FrameTest, AStoppedGameRunsNoStep) {
    Runner_Running = false;
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"advanceTimeSources", "jobSleepHook"}));
}

// A display change counting down applies the requested size each frame and prepares the device when it
// reaches 1.
TEST_F(FrameTest, ADisplayChangeCountsDown) {
    g_Window.changeCountdown = 3;
    for (int frame = 0; frame < 3; ++frame)
        Run_Frame();
    std::vector<std::string> changes;
    for (const std::string& call : g_calls)
        if (call == "applyPendingSize" || call == "prepareDevice") changes.push_back(call);
    EXPECT_EQ(changes, (std::vector<std::string>{"applyPendingSize", "applyPendingSize", "prepareDevice"}));
    EXPECT_EQ(g_Window.changeCountdown, 0);
}

// While a sizing operation runs the window keeps the size the user gives it; when the countdown ends
// the operation is over and the change starts again with the window's final size.
TEST_F(FrameTest, ADisplayChangeWaitsForTheSizingToEnd) {
    g_Window.changeCountdown = 2;
    g_Window.sizing = true;
    g_Window.clientWidth = 500;
    g_Window.clientHeight = 320;
    Run_Frame();
    Run_Frame();
    std::vector<std::string> changes;
    for (const std::string& call : g_calls)
        if (call == "applyPendingSize" || call == "prepareDevice") changes.push_back(call);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(g_Window.sizing);
    EXPECT_EQ(g_Window.changeCountdown, 10);
    EXPECT_EQ(g_Window.pendingWidth, 500);
    EXPECT_EQ(g_Window.pendingHeight, 320);
    g_Window = WindowState{};
}

// A pause registered during a step is seen by the next step only.
TEST_F(FrameTest, ThePauseEventHoldsForOneStep) {
    g_actingCall = "step";
    g_action = [] {
        Pause_Register();
        g_action = nullptr;
    };
    std::vector<bool> paused;
    Run_Services().inputStep = [] {};
    for (int frame = 0; frame < 3; ++frame) {
        Run_StepAndDraw();
        paused.push_back(Pause_IsPaused());
    }
    EXPECT_EQ(paused, (std::vector<bool>{false, true, false}));
}

// A script exception that escapes the frame is reported with the buffer lock already left.
TEST_F(FrameTest, TheBufferLockIsLeftWhenAScriptExceptionEscapes) {
    struct Escaped {};
    static bool lockFree = false;
    VM_SetUnhandledExceptionReporter([](const QXKVLException&) {
        auto taken = std::async(std::launch::async, [] {
            g_BufferMutex.Lock();
            g_BufferMutex.Unlock();
        });
        lockFree = taken.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        throw Escaped{};
    });
    g_actingCall = "alarms";
    g_action = [] {
        RValue value{};
        value.kind = RVK_UNDEFINED;
        throw QXKVLException(value);
    };
    EXPECT_THROW(Run_Frame(), Escaped);
    EXPECT_TRUE(lockFree);
    VM_SetUnhandledExceptionReporter(nullptr);
}

// The frame's asynchronous phase is the result queue's: a posted result is delivered, its map
// destroyed after its event.
TEST_F(FrameTest, TheAsynchronousPhaseDeliversTheResultQueue) {
    Run_ResetServices();
    const int32_t map = DsMap_CreateFromPairs(1, "id", 1.0, nullptr);
    Async_PostDSMapEvent(map, 72);
    Run_Phases().asyncResults();
    EXPECT_FALSE(DS_Exists(map, 1));
}

TEST_F(FrameTest, TheImageIndexWrapsOnceWithAnimationEnd) {
    GameInfo game;
    game.objects = {Object("spinner", -1, {Event(7, 7, 3)})};
    game.rooms.resize(1);
    game.header.roomOrder = {0};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    CInstance* instance = Command_CreateInstance(0, 0, 0, 0);
    const int32_t sprite = Sprite_AddEmpty();
    Sprite_Get(sprite)->frameCount = 4;
    Sprite_Get(sprite)->playbackSpeed = 1; // one frame per game frame
    Sprite_Get(sprite)->playbackSpeedType = 1;
    instance->sprite_index = sprite;
    Log().clear();
    struct Case {
        float before, speed, after;
        bool ends;
    };
    const Case cases[] = {{5.5f, 0, 1.5f, true},
                          {9, 0, 5, true},
                          {3.5f, 0.25f, 3.75f, false},
                          {3.5f, 0.5f, 0, true},
                          {0.5f, -1, 3.5f, true}};
    for (const Case& c : cases) {
        Log().clear();
        instance->image_index = c.before;
        instance->image_speed = c.speed;
        Run_AdvanceImageIndex(instance);
        EXPECT_FLOAT_EQ(instance->image_index, c.after) << c.before << " + " << c.speed;
        EXPECT_EQ(Log().size(), c.ends ? 1u : 0u) << c.before << " + " << c.speed;
    }
    // Without frames there is nothing to wrap.
    instance->sprite_index = -1;
    instance->image_index = 7;
    instance->image_speed = 1;
    Log().clear();
    Run_AdvanceImageIndex(instance);
    EXPECT_EQ(instance->image_index, 8);
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameTest, PathsAdvanceInTheMotionPhaseWithEndOfPath) {
    GameInfo game;
    game.objects = {Object("walker", -1, {Event(7, 8, 5)})};
    game.rooms.resize(1);
    game.header.roomOrder = {0};
    game.paths = {{true, "pth_line", 0, false, 4, {{0, 0, 100}, {100, 0, 100}}}};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    CInstance* walker = Command_CreateInstance(0, 0, 0, 0);
    walker->StartPath(0, 40, 1, 0, false, 3);
    Log().clear();
    std::vector<float> xs;
    std::vector<size_t> events;
    for (int step = 0; step < 6; ++step) {
        bool timeLines = false, paths = false;
        Run_PreviousPositions(&timeLines, &paths);
        EXPECT_TRUE(paths);
        Run_MoveInstances();
        xs.push_back(walker->x);
        events.push_back(Log().size());
    }
    // Out to the end, where End of Path runs and the path reverses, and back to the start.
    const float expected[] = {40, 80, 100, 60, 20, 0};
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], expected[i], 1e-4) << "step " << i;
    EXPECT_EQ(events, (std::vector<size_t>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(Log().back(), world::Entry(5, walker->id));
}

// A path started in this step's events, after the previous positions found none, moves in this step's
// motion phase.
TEST_F(FrameTest, APathStartedInThisStepMovesInItsMotionPhase) {
    GameInfo game;
    game.objects = {Object("walker", -1, {})};
    game.rooms.resize(1);
    game.header.roomOrder = {0};
    game.paths = {{true, "pth_line", 0, false, 4, {{0, 0, 100}, {100, 0, 100}}}};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(0, true);
    CInstance* walker = Command_CreateInstance(0, 0, 0, 0);
    bool timeLines = false, paths = false;
    Run_PreviousPositions(&timeLines, &paths);
    EXPECT_FALSE(paths);
    walker->StartPath(0, 40, 1, 0, false, 3);
    Run_MoveInstances();
    EXPECT_NEAR(walker->x, 40, 1e-4);
}

namespace {

// The profiler's clock when every reading costs it 100 microseconds of the frame's time.
int64_t CostlyProfilerClock() {
    const int64_t now = g_now;
    g_now += 100;
    return now;
}

// The engine keys of a node's children, in the order first met.
std::vector<uint32_t> ChildSections(int32_t node) {
    const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
    std::vector<uint32_t> ids;
    for (int32_t child = nodes[static_cast<size_t>(node)].firstChild; child != -1;
         child = nodes[static_cast<size_t>(child)].nextSibling)
        ids.push_back(nodes[static_cast<size_t>(child)].key & 0x0FFFFFFFu);
    return ids;
}

class ProfiledFrameTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_sleepTiming = true; // the frame sleeps out its budget rather than leaving it to the display
        Timing_SetClock(Now);
        Timing_Stop();
    }
    void TearDown() override {
        g_Profiler.Shutdown();
        Timing_Stop();
        Timing_SetClock(nullptr);
        FrameTest::TearDown();
    }
};

} // namespace

TEST_F(ProfiledFrameTest, ThePacingWaitIsATimingMarker) {
    Run_Frame();
    const TimingMarker* markers = Timing_Markers();
    std::vector<std::string> names;
    for (int32_t i = 0; i < Timing_MarkerCount(); ++i)
        names.emplace_back(markers[i].name);
    // The step opens with an empty collector marker; the collection itself comes after the Scroll.
    EXPECT_EQ(names, (std::vector<std::string>{"Total", "TimingWait", "Garbage Collector", "IO&Zorlik", "Update",
                                               "Draw", "Scroll", "Garbage Collector"}));
    EXPECT_EQ(markers[2].end, markers[2].start);
    ASSERT_EQ(g_sleeps.size(), 1u);
    EXPECT_GT(g_sleeps[0], 0);
    EXPECT_EQ(markers[1].colour, kTimingWait);
    EXPECT_EQ(markers[1].end - markers[1].start, g_sleeps[0]);
}

// Each Update phase is a section under the step; the next frame's pacing leaves out the time the
// profiler spent opening sections, so profiling does not shorten the wait by its own cost.
TEST_F(ProfiledFrameTest, AProfiledFrameTimesItsPhasesAndPacesWithoutTheProfilersOwnTime) {
    g_Profiler.Init(nullptr, 0, false);
    g_Profiler.SetClock(CostlyProfilerClock);
    g_Profiler.Enable(true);
    Run_Frame();
    EXPECT_EQ(ChildSections(0), (std::vector<uint32_t>{PROFILE_ROOM_SPEED_SYNC, PROFILE_START_FRAME,
                                                       PROFILE_DO_A_STEP, PROFILE_END_FRAME}));
    const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
    const auto step = std::find_if(nodes.begin(), nodes.end(), [](const ProfilerNode& node) {
        return node.key == (uint32_t{PROFILER_ENGINE} << 28 | PROFILE_DO_A_STEP);
    });
    ASSERT_NE(step, nodes.end());
    EXPECT_EQ(ChildSections(static_cast<int32_t>(step - nodes.begin())), (std::vector<uint32_t>{PROFILE_HANDLE_STEP, PROFILE_HANDLE_ALARM, PROFILE_HANDLE_MOUSE,
                                           PROFILE_INSTANCE_MOVEMENT, PROFILE_HANDLE_OTHER,
                                           PROFILE_HANDLE_COLLISION, PROFILE_PARTICLES_UPDATE}));
    int64_t pushes = 0;
    for (const ProfilerNode& node : g_Profiler.Nodes())
        pushes += node.calls;
    const int64_t stepStart = g_RunFrame.frameStart;
    g_sleeps.clear();
    Run_Frame();
    const int64_t used = g_RunFrame.lastClock - stepStart - 100 * pushes;
    ASSERT_FALSE(g_sleeps.empty());
    EXPECT_EQ(g_sleeps.front(), Run_PlanPacing(60, used, false, true, g_RunFrame.vsync, g_refresh, true).budget);
}


// A request refused where no script error may be raised leaves the step as std::bad_alloc: the game
// ends with the out-of-memory error's report and the exit code of an error nothing caught, not by
// std::terminate.
TEST_F(FrameTest, AStdBadAllocInAFrameEndsTheGameWithTheOutOfMemoryError) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("frame_oom_" + std::to_string(getpid()) + ".txt");
    g_actingCall = "step";
    g_action = [] {
        ScopedHeapFailure failing;
        MemoryManagerUnraisedScope unraised;
        std::vector<char> refused(1 << 20);
    };
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            g_RunnerSettings.noErrors = true;
            Run_Frame();
            std::exit(99);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(out);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    EXPECT_NE(report.find("ERROR!!! :: "), std::string::npos) << report;
    EXPECT_NE(report.find("Memory allocation failed: Attempting to allocate 1048576 bytes"), std::string::npos)
        << report;
}
