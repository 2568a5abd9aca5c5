#include "runner/run/run_frame.h"

#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/scratch.h"
#include "base/numbers/math_util.h"
#include "base/time/game_clock.h"
#include "debug/link/debug_link.h"
#include "debug/profiler.h"
#include "debug/timing_markers.h"
#include "gfx/draw/draw_switches.h"
#include "instance/instances/run_pending.h"
#include "io/buffer/buffer_table.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/errors/unhandled_exception.h"
#include "runner/run/frame_services.h"
#include "runner/run/run_transitions.h"
#include "runner/state/frame_state.h"
#include "runner/state/runner_state.h"
#include "runner/state/window_state.h"
#include "runner/time/frame_clock.h"
#include "runner/time/pacing.h"
#include "runner/window/runner_graphics.h"
#include "runner/window/window_proc.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kDefaultRate = 60;
constexpr int64_t kSecond = 1000000;

// Holds the buffer lock for its scope, also when an exception passes.
class BufferMutexGuard {
  public:
    BufferMutexGuard() { g_BufferMutex.Lock(); }
    ~BufferMutexGuard() { g_BufferMutex.Unlock(); }
    BufferMutexGuard(const BufferMutexGuard&) = delete;
    BufferMutexGuard& operator=(const BufferMutexGuard&) = delete;
};

struct Rate {
    int32_t rate;
    bool vsyncRule;
    bool clockStopped;
};

Rate TargetRate() {
    if (g_LoadedGame.newerLayout) {
        GameClock_Advance();
        if (g_GameClock.speed > 0) return {Math_DoubleToInt32(GameClock_GetFps()), true, false};
        return {kDefaultRate, false, true};
    }
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return {kDefaultRate, true, false};
    if (room->speed < 1) room->speed = 1;
    return {room->speed, true, false};
}

// The rate the frame answers: measured again, as the step may have changed the room or the clock.
int32_t RateUsed() {
    if (g_LoadedGame.newerLayout)
        return g_GameClock.speed > 0 ? Math_DoubleToInt32(GameClock_GetFps()) : kDefaultRate;
    const CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? std::max(room->speed, 1) : kDefaultRate;
}

// profilerOverhead: the profiler's own time in the previous frame, which is not the game's.
void Pace(const Rate& rate, int64_t profilerOverhead) {
    RunFrameState& frame = g_RunFrame;
    const int64_t used = frame.lastClock - frame.frameStart - (g_ProfilerActive ? profilerOverhead : 0);
    const RunnerGraphics& graphics = Runner_Graphics();
    const bool alternate = frame.sleepTimingChosen || graphics.sleepTimingFallback();
    const PacingPlan plan = Run_PlanPacing(rate.rate, used, rate.clockStopped, rate.vsyncRule, frame.vsync,
                                           graphics.refreshRate(), alternate);
    if (!frame.frameLimiting) return;
    Timing_Begin(kTimingWait, "TimingWait");
    {
        ProfilerScope wait(PROFILER_ENGINE, PROFILE_ROOM_SPEED_SYNC);
        if (plan.swapInterval >= 0) frame.swapInterval = plan.swapInterval;
        int64_t budget = Run_Services().jobSleepHook(plan.budget);
        if (budget > 0) budget = Run_DrainDeferredDeletes(budget);
        Run_Clock().sleep(budget, true);
    }
    Timing_End();
}

void CountFrame(int64_t now) {
    RunFrameState& frame = g_RunFrame;
    frame.secondStart = std::min(frame.secondStart, now);
    if (now / kSecond > frame.secondStart / kSecond) {
        frame.fps = frame.framesThisSecond;
        frame.secondStart = now;
        frame.framesThisSecond = 0;
    }
    ++frame.framesThisSecond;
}

void DisplayChange() {
    int32_t& countdown = g_Window.changeCountdown;
    if (countdown > 1) {
        // While the user drags the frame the window keeps the size they give it.
        if (!g_Window.sizing) Runner_Graphics().applyPendingSize();
        --countdown;
    } else if (countdown == 1) {
        // A drag still going on when the countdown ran out starts the change again at its final size.
        if (Window_EndSizing()) return;
        Runner_Graphics().prepareDevice();
        countdown = 0;
    }
}

// The part of the frame under the buffer lock; true when the game ended.
bool LockedFrame() {
    BufferMutexGuard guard;
    bool ended = false;
    // While the debugger holds the game the frame still ticks audio; only the step and draw wait.
    Run_Services().audioTick();
    if (!g_DebuggerPaused) {
        DisplayChange();
        {
            ProfilerScope start(PROFILER_ENGINE, PROFILE_START_FRAME);
            Runner_Graphics().beginFrame();
        }
        Run_StepAndDraw();
        Run_Services().drawVirtualKeys();
        {
            ProfilerScope end(PROFILER_ENGINE, PROFILE_END_FRAME);
            Runner_Graphics().endFrame(Run_PendingRoomAction < 0 && g_DrawEventsEnabled);
        }
        ended = Run_HandleRoomChange();
    }
    g_Profiler.EndFrame();
    if (ended) return true;
    Run_Services().debuggerService();
    return false;
}

// One frame: pacing, then the locked part.
int32_t RunFrame() {
    RunFrameState& frame = g_RunFrame;
    const int64_t profilerOverhead = g_Profiler.BeginFrame();
    Scratch_Reset();
    MemoryManager_FrameCount();
    int64_t now = Run_Clock().now();
    const int64_t delta = now - frame.lastClock;
    frame.lastClock = now;
    frame.frameStart = std::min(frame.frameStart, now);
    Run_Services().advanceTimeSources(delta);

    const Rate rate = TargetRate();
    frame.targetRate = rate.rate;
    Pace(rate, profilerOverhead);
    if (!Runner_Running) {
        g_Profiler.EndFrame();
        return kDefaultRate;
    }

    now = Run_Clock().now();
    frame.frameStart = now;
    CountFrame(now);
    const bool ended = LockedFrame();
    if (Integrity_FrameChecks()) {
        const IntegrityFrameEndScope frameEnd;
        Integrity_Enforce("the frame's end");
    }
    return ended ? kDefaultRate : RateUsed();
}

} // namespace

int32_t Run_Frame() {
    try {
        return RunFrame();
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
}
