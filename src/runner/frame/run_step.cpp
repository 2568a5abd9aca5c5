/*
 * Runs one frame: prologue, input, the step phases in a fixed order, drawing and then garbage
 * collection. The work itself goes through the tables that Run_Services and Run_Phases give.
 * Run_PendingRoomAction is the shared stop signal: once a check after a phase finds it set, the
 * rest of the step is skipped, and so are the drawing and the collection.
 */
#include "runner/frame/run_frame.h"

#include "platform/window.h"
#include "runner/frame/frame_clock.h"
#include "runner/frame/frame_services.h"
#include "runner/frame/frame_state.h"
#include "runner/frame/pause.h"
#include "runner/runner_graphics.h"
#include "runner/window/window_state.h"
#include "runtime/game_options.h"
#include "runtime/runner_state.h"

namespace {

FrameHook s_frameHook = nullptr;

bool ActionPending() {
    return Run_PendingRoomAction != -1;
}

// The pending changes of a phase; true when a room action stops the rest of the Update.
bool AfterPhase() {
    Run_Phases().applyPendingChanges();
    return ActionPending();
}

bool PausedWhileBehind() {
    // With no window there is no focus to lose, so the game keeps running.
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
    // Input and the pause check have run by now, but a pause for lost focus leaves out the step,
    // the drawing and the frame count.
    if (!Run_InputStep()) return;
    Run_Step();
    if (ActionPending()) return;
    Run_DrawAndScroll();
    ++Run_FrameNumber;
    // Drawing can bring up a room action too; the frame is then counted but not collected.
    if (!ActionPending()) Run_FrameGarbageCollect();
}

void Run_FramePrologue() {
    RunFrameState& frame = g_RunFrame;
    const FrameServices& services = Run_Services();
    const int64_t now = Run_Clock().now();
    // Measures from start to start, so stepDelta covers the whole previous frame: starts at 1000
    // and 17000 give 16000.
    frame.stepDelta = now - frame.stepStart;
    frame.stepStart = now;
    services.resetRenderStates();
    services.applyQueuedLoad();
}

bool Run_InputStep() {
    Run_Services().inputStep();
    Pause_CheckEvent();
    return !PausedWhileBehind();
}

void Run_DrawAndScroll() {
    RunFrameState& frame = g_RunFrame;
    const FrameServices& services = Run_Services();
    services.textureLoads();
    services.roomCleanUp();
    if (frame.drawing) {
        Runner_Graphics().drawFrame();
        // Changes made while drawing take effect before the backgrounds scroll.
        Run_Phases().applyPendingChanges();
    }
    services.scrollBackgrounds();
    services.videoTick();
    Run_Phases().applyPendingChanges();
    ++frame.drawnFrames;
}

void Run_FrameGarbageCollect() {
    Run_Services().collect();
}

void Run_Step() {
    const RunPhases& phases = Run_Phases();
    bool timeLineRunning = false, pathFollowing = false;
    phases.previousPositions(&timeLineRunning, &pathFollowing);
    phases.layerUpdate();
    phases.beginStep();
    if (AfterPhase()) return;
    phases.network();
    if (AfterPhase()) return;
    if (timeLineRunning) phases.timeLines();
    if (AfterPhase()) return;
    phases.timeSources();
    if (AfterPhase()) return;
    phases.alarms();
    if (AfterPhase()) return;
    phases.keyboard();
    if (AfterPhase()) return;
    phases.joysticks();
    if (AfterPhase()) return;
    phases.mouse();
    if (AfterPhase()) return;
    phases.step();
    if (AfterPhase()) return;
    phases.spriteEvents();
    // When this answers true, the collisions phase below is skipped, though the boundary and async
    // phases still run.
    const bool physics = phases.physicsWorld();
    phases.motion(pathFollowing);
    if (AfterPhase()) return;
    phases.boundaries();
    if (AfterPhase()) return;
    phases.asyncResults();
    if (AfterPhase()) return;
    if (!physics) {
        phases.collisions();
        if (AfterPhase()) return;
    }
    phases.endStep();
    if (AfterPhase()) return;
    phases.particles();
}
