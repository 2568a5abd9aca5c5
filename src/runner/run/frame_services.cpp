#include "runner/run/frame_services.h"

#include "audio/audio_tick.h"
#include "base/jobs/job_worker_pool.h"
#include "debug/link/debug_link.h"
#include "gfx/device/device.h"
#include "gfx/particle/particle_system.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/video/video_player.h"
#include "input/input_step.h"
#include "input/joystick_events.h"
#include "input/virtual_keys.h"
#include "instance/collision/collision_events.h"
#include "instance/instances/event_dispatch.h"
#include "instance/events/event_phases.h"
#include "instance/instances/instance.h"
#include "instance/instances/run_pending.h"
#include "io/async_queue.h"
#include "io/net/net_table.h"
#include "physics/physics_hooks.h"
#include "physics/physics_world.h"
#include "room/game_state/game_state.h"
#include "room/layers/layer_effects.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_boundaries.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/run/image_advance.h"
#include "runner/run/runner_startup.h"
#include "runner/time/time_source.h"
#include "runtime/gc/gc.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_playback.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite_table.h"

namespace {

// The Other event that a path's end raises.
constexpr int32_t kEndOfPath = 8;

void Nothing() {}

void ApplyQueuedLoad() {
    GameState_ApplyQueuedLoad();
}

int64_t JobSleepHook(int64_t budget) {
    JobWorkerPool* pool = Runner_GetJobWorkerPool();
    return pool != nullptr ? pool->SleepHook(budget) : budget;
}

// Every render state written again as it stands: the defaults are set only at start, in the device's
// start-up and at game end, so the game's interpolation option and what scripts set outside a draw hold.
void ResetRenderStates() {
    if (!GR_D3D_HasDevice()) return;
    RenderStateManager::ApplyAll();
}

void TextureLoads() {
    g_TextureLoadManager.Update();
}

void RoomCleanUp() {
    if (CRoom* room = Run_GetCurrentRoom()) room->Clean(false);
}

void LayerUpdate() {
    if (CRoom* room = Run_GetCurrentRoom()) CLayerManager::UpdateLayers(room);
}

// The Scroll part: the room's backgrounds, then the video player's step.
void ScrollBackgrounds() {
    if (CRoom* room = Run_GetCurrentRoom()) room->ScrollBackgrounds();
    Video_Update();
}

// The frame's end: nothing holds a deleted sprite's or font's record or a replaced room template any more.
void Collect() {
    Sprite_ReleaseDeleted();
    Font_ReleaseRetired();
    Room_ReleaseReplaced();
    GC_Collect(-1);
}

// Each step event goes first to the room's sequences, then to the instances; the sequences play their
// frame just before the Step event.
void BeginStep() {
    CSequenceManager::PerformRoomEvent(Run_GetCurrentRoom(), EVENT_STEP, 1);
    Event_DispatchStep(1);
}

void Step() {
    LayerEffects_Step(Run_GetCurrentRoom());
    CSequenceManager::Update(Run_GetCurrentRoom());
    CSequenceManager::PerformRoomEvent(Run_GetCurrentRoom(), EVENT_STEP, 0);
    Event_DispatchStep(0);
}

void SpriteEvents() {
    Sequence_BroadcastSpriteEvents();
    Sequence_ClearSpriteEvents();
}

void EndStep() {
    CSequenceManager::PerformRoomEvent(Run_GetCurrentRoom(), EVENT_STEP, 2);
    Event_DispatchStep(2);
}

void ApplyPendingChanges() {
    Run_ApplyPendingChanges();
    Audio_PollOggOnMainThread();
}

bool CurrentRoomHasWorld() {
    return Physics_CurrentWorld() != nullptr;
}

// The current room's physics world steps in place of the instances' own motion.
void Motion(bool pathFollowing) {
    if (!Physics_MotionPhase(Room_Current, pathFollowing)) Run_MoveInstances();
}

constexpr FrameServices kServices = {
    TimeSource_AddRealTime,
    JobSleepHook,
    Audio_Tick,
    ResetRenderStates,
    ApplyQueuedLoad,
    IO_StartStep,
    TextureLoads,
    RoomCleanUp,
    ScrollBackgrounds,
    Nothing,
    IO_DrawVirtualKeys,
    Collect,
    Debug_Poll,
};

constexpr RunPhases kPhases = {
    Run_PreviousPositions,
    LayerUpdate,
    BeginStep,
    Network_Process,
    Event_DispatchTimeLines,
    TimeSource_TickRoots,
    Event_DispatchAlarms,
    Event_DispatchKeyboard,
    Joystick_Update,
    Event_DispatchMouse,
    Step,
    SpriteEvents,
    Motion,
    Event_DispatchBoundaries,
    HTTP_ProcessAsync,
    Collision_HandleEvents,
    EndStep,
    ParticleSystem_UpdateAll,
    ApplyPendingChanges,
    CurrentRoomHasWorld,
};

FrameServices s_services = kServices;
RunPhases s_phases = kPhases;

} // namespace

FrameServices& Run_Services() {
    return s_services;
}

RunPhases& Run_Phases() {
    return s_phases;
}

void Run_ResetServices() {
    s_services = kServices;
    s_phases = kPhases;
}

void Run_PreviousPositions(bool* timeLineRunning, bool* pathFollowing) {
    *timeLineRunning = *pathFollowing = false;
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    // Animation End events may create instances, which join the list's tail: their images start next
    // step, so that an instance that makes another in that event cannot keep the walk going.
    const int64_t stamp = g_DispatchStamp++;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext) {
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
        if (instance->pathState != nullptr) {
            instance->pathState->path_positionprevious = instance->pathState->path_position;
            if (instance->pathState->path_index >= 0) *pathFollowing = true;
        }
        if (instance->flags & INSTANCE_TIMELINE_RUNNING) *timeLineRunning = true;
        // An instance that an earlier Animation End destroyed or deactivated has no image step.
        if (instance->IsLive() && instance->createStamp <= stamp) Run_AdvanceImageIndex(instance);
    }
}

void Run_MoveInstances() {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    const int64_t stamp = g_DispatchStamp++;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext) {
        instance->ApplyFrictionGravity();
        if (instance->IsLive() && instance->FollowPath() && instance->createStamp <= stamp)
            Event_Perform(instance, instance, EVENT_OTHER, kEndOfPath);
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
    }
}
