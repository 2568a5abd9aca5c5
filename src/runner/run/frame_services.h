// What the frame calls in the other subsystems, as replaceable functions: the frame's own services
// (per frame and per step) and the Update phases in their order. Each entry starts as the subsystem's
// function where it exists; where a subsystem is not built yet its entry does nothing until the
// runner wires it in. Tests replace entries with recorders. Main thread only.
#pragma once

#include <cstdint>

struct FrameServices {
    // Per frame, before the pacing: the microseconds since the last frame go to the time sources'
    // real-time roots.
    void (*advanceTimeSources)(int64_t microseconds);
    // The job workers' share of the sleep budget: answers what is left to sleep.
    int64_t (*jobSleepHook)(int64_t budget);
    void (*audioTick)();
    // Per step, before the input: every render state written again, a queued saved game loaded.
    void (*resetRenderStates)();
    void (*applyQueuedLoad)();
    void (*inputStep)();
    // After the Update phases: queued texture loads, the room's end-of-step purge, the video tick, the
    // scroll of the room's legacy backgrounds, the visible virtual keys, the collector's frame work.
    void (*textureLoads)();
    void (*roomCleanUp)();
    void (*scrollBackgrounds)();
    void (*videoTick)();
    void (*drawVirtualKeys)();
    void (*collect)();
    // The debugger link's service once per frame.
    void (*debuggerService)();
};

// The Update phases, in their order. Run_Step applies pending changes between them.
struct RunPhases {
    void (*previousPositions)(bool* timeLineRunning, bool* pathFollowing);
    void (*layerUpdate)();
    void (*beginStep)(); // the sequences' begin-step event, then Step 1
    void (*network)();
    void (*timeLines)();
    void (*timeSources)();
    void (*alarms)();
    void (*keyboard)();
    void (*joysticks)();
    void (*mouse)();
    void (*step)(); // layer effects, sequence update and the sequences' step event, then Step 0
    void (*spriteEvents)();
    void (*motion)(bool pathFollowing); // the current room's physics world, else Run_MoveInstances
    void (*boundaries)();
    void (*asyncResults)();
    void (*collisions)();
    void (*endStep)(); // the sequences' end-step event, then Step 2
    void (*particles)();
    void (*applyPendingChanges)();
    bool (*physicsWorld)(); // whether the current room simulates physics
};

FrameServices& Run_Services();
RunPhases& Run_Phases();
// Both back to their defaults.
void Run_ResetServices();

// The motion phase without a physics world, for every instance of the current room: friction and
// gravity; one step along its path for each live instance that follows one (a path started in this
// step's events too), with End of Path (7, 8) as self and other when an end was reached and the
// instance existed before the phase; then the move by hspeed and vspeed.
void Run_MoveInstances();
// Step 2 of the Update: each instance of the current room remembers its position (and path position)
// as the previous one and advances its image (not one that an Animation End event of this walk made,
// nor one that such an event destroyed or deactivated);
// notes whether any runs a time line or follows a path.
void Run_PreviousPositions(bool* timeLineRunning, bool* pathFollowing);
