/*
 * Carries one game step from its clock reading to the garbage collection and fixes the order of
 * the parts between. Run_StepAndDraw calls the prologue, the input step, the Update and the
 * drawing, unless an installed hook takes the whole step over. The work itself is reached through
 * the tables of Run_Phases and Run_Services. Run_PendingRoomAction is the shared stop signal: once
 * it is set, later phases, drawing and collection are left out so that the frame can act on it.
 */
#include "runner/run/run_frame.h"

#include "debug/profiler.h"
#include "debug/timing_markers.h"
#include "gfx/draw/draw_switches.h"
#include "instance/instances/run_pending.h"
#include "loader/game_options.h"
#include "platform/window/window.h"
#include "runner/run/frame_services.h"
#include "runner/state/frame_state.h"
#include "runner/state/pause.h"
#include "runner/state/window_state.h"
#include "runner/time/frame_clock.h"
#include "runner/window/runner_graphics.h"

namespace {

FrameHook s_frameHook = nullptr;

// Room indexes from 0 up and the negative requests (-100 end, -200 restart, -400 end after an
// error) all count as pending; -1 alone means none.
bool ActionPending() {
    return Run_PendingRoomAction != -1;
}

// The pending changes of a phase; true when a room action stops the rest of the Update.
bool AfterPhase() {
    // Applied before the test, so a phase that asks for a room action still has its changes
    // carried out, and an action asked for while they are applied counts too.
    Run_Phases().applyPendingChanges();
    return ActionPending();
}

bool PausedWhileBehind() {
    // Without a window there is no focus to lose, so the game goes on.
    if ((g_Options.bits & OPTION_PAUSE_UNFOCUSED) == 0 || g_Window.handle == nullptr) return false;
    return !PlatformWindow_HasFocus(g_Window.handle);
}

} // namespace

void Run_SetFrameHook(FrameHook hook) {
    s_frameHook = hook;
}

void Run_StepAndDraw() {
    if (s_frameHook != nullptr) {
        s_frameHook();
        return;
    }
    Run_FramePrologue();
    // A pausing frame has already moved stepStart in the prologue, so the first step after the
    // pause gets the delta of one frame and not of the whole pause.
    if (!Run_InputStep()) return;
    g_Profiler.BeginStep();
    Timing_Begin(kTimingUpdate, "Update");
    Run_Step();
    Timing_End();
    g_Profiler.EndStep();
    if (ActionPending()) return;
    Run_DrawAndScroll();
    ++Run_FrameNumber;
    // Tested again because the drawing part can itself ask for a room action.
    if (!ActionPending()) Run_FrameGarbageCollect();
}

void Run_FramePrologue() {
    RunFrameState& frame = g_RunFrame;
    const FrameServices& services = Run_Services();
    const int64_t now = Run_Clock().now();
    // Measured from start to start: steps begun at 1000000 and 1016667 microseconds give 16667,
    // whatever the first one took to run.
    frame.stepDelta = now - frame.stepStart;
    frame.stepStart = now;
    // The timing bar marks where the step starts with an empty collector span.
    Timing_Begin(kTimingCollector, "Garbage Collector");
    Timing_End();
    services.resetRenderStates();
    services.applyQueuedLoad();
}

bool Run_InputStep() {
    Timing_Begin(kTimingInput, "IO&Zorlik");
    Run_Services().inputStep();
    Timing_End();
    Pause_CheckEvent();
    return !PausedWhileBehind();
}

void Run_DrawAndScroll() {
    RunFrameState& frame = g_RunFrame;
    const FrameServices& services = Run_Services();
    services.textureLoads();
    services.roomCleanUp();
    // With the Draw events off the scroll, the video tick and the drawn-frame counter still go on.
    if (g_DrawEventsEnabled) {
        Timing_Begin(kTimingDraw, "Draw");
        Runner_Graphics().drawFrame();
        Timing_End();
        Run_Phases().applyPendingChanges();
    }
    Timing_Begin(kTimingScroll, "Scroll");
    services.scrollBackgrounds();
    Timing_End();
    services.videoTick();
    Run_Phases().applyPendingChanges();
    frame.drawnFrames.Take();
}

void Run_FrameGarbageCollect() {
    Timing_Begin(kTimingCollector, "Garbage Collector");
    Run_Services().collect();
    Timing_End();
}

namespace {
// A phase of the Update as a profiler section.
void Timed(int32_t section, void (*phase)()) {
    ProfilerScope scope(PROFILER_ENGINE, section);
    phase();
}
} // namespace

void Run_Step() {
    const RunPhases& phases = Run_Phases();
    bool timeLineRunning = false, pathFollowing = false;
    phases.previousPositions(&timeLineRunning, &pathFollowing);
    phases.layerUpdate();
    Timed(PROFILE_HANDLE_STEP, phases.beginStep);
    if (AfterPhase()) return;
    phases.network();
    if (AfterPhase()) return;
    // The flag dates from the start of the Update, so the begin step starting a time line does not
    // change it for this frame.
    if (timeLineRunning) phases.timeLines();
    if (AfterPhase()) return;
    phases.timeSources();
    if (AfterPhase()) return;
    Timed(PROFILE_HANDLE_ALARM, phases.alarms);
    if (AfterPhase()) return;
    phases.keyboard();
    if (AfterPhase()) return;
    phases.joysticks();
    if (AfterPhase()) return;
    Timed(PROFILE_HANDLE_MOUSE, phases.mouse);
    if (AfterPhase()) return;
    Timed(PROFILE_HANDLE_STEP, phases.step);
    if (AfterPhase()) return;
    // Kept outside the block below because the answer also decides, further down, whether the
    // collision phase runs.
    bool physics = false;
    {
        ProfilerScope motion(PROFILER_ENGINE, PROFILE_INSTANCE_MOVEMENT);
        phases.spriteEvents();
        physics = phases.physicsWorld();
        // The motion phase is the same in both branches; a physics world only adds a profiler
        // section around it.
        if (physics) {
            ProfilerScope world(PROFILER_ENGINE, PROFILE_PHYSICS_WORLD_UPDATE);
            phases.motion(pathFollowing);
        } else {
            phases.motion(pathFollowing);
        }
    }
    if (AfterPhase()) return;
    Timed(PROFILE_HANDLE_OTHER, phases.boundaries);
    if (AfterPhase()) return;
    phases.asyncResults();
    if (AfterPhase()) return;
    if (!physics) {
        Timed(PROFILE_HANDLE_COLLISION, phases.collisions);
        if (AfterPhase()) return;
    }
    Timed(PROFILE_HANDLE_STEP, phases.endStep);
    if (AfterPhase()) return;
    // No pending changes are applied after this phase; they wait for Run_DrawAndScroll.
    Timed(PROFILE_PARTICLES_UPDATE, phases.particles);
}
