// The frame: the main loop runs it once per turn. It paces the loop to the game's rate, then, holding
// the buffer lock, runs one step with its drawing, presents the frame and carries out the pending room
// action. Main thread only.
#pragma once

#include <cstdint>

// One frame, in order: the per-frame scratch area reset; the clock read and the real-time roots of the
// time sources advanced by the time since the last frame; the rate (the game clock's in games of the
// newer layout, else the room's speed, raised to 1 when below; 60 without a room); the pacing wait
// (see pacing.h) while frame limiting is on: the job workers' share, deferred deletions, then the
// sleep. With the game no longer running it returns 60 here. Then the step's start, the fps count and,
// under the buffer lock: the audio tick; a display change that is counting down (above 1: the
// requested size applied, then counted down; at 1: the device prepared for it); the frame begun; the
// step (Run_StepAndDraw); the visible virtual keys; the frame ended, presented only when no room
// switch is pending and the Draw events are on (draw_enable_drawevent); the pending room action (a game
// that ends leaves at once). A script exception that escapes is reported after the lock is left. Last,
// while the frame checks are on (integrity_check.h), the integrity check of every record family. Answers
// the rate used.
int32_t Run_Frame();

// One step: the step delta, the render states reset, a queued saved game applied; the input step and
// the pause event; unless the game pauses while its window is not in front, the Update phases
// (Run_Step); then, while no room action is pending, queued texture loads, the room's purge, the drawing
// (with pending changes applied), the scroll of legacy backgrounds, the video tick (pending changes
// again), the drawn-frame counter, and the collector's work for the frame. A frame hook, when set,
// replaces all of it.
void Run_StepAndDraw();

// The Update phases, each but the first followed by the pending changes and stopped by a pending room
// action: previous positions and image advance; layer update; begin step; network; time lines (only
// when an instance runs one; the pending changes follow either way); time sources; alarms; keyboard;
// joysticks; mouse; step; sprite-event broadcast; motion (the physics world, else the instances' own
// motion); boundaries; asynchronous results; collisions (not with a physics world); end step; particles.
void Run_Step();

// The parts of a step, in the order Run_StepAndDraw runs them; a rollback session's frame hook runs
// them itself. The prologue: the step delta, an empty "Garbage Collector" timing marker, the render
// states reset, a queued saved game applied.
void Run_FramePrologue();
// The input step and the pause event; false while the game pauses because its window is behind.
bool Run_InputStep();
// Queued texture loads, the room's purge, the drawing (pending changes applied) while the Draw events
// are on (draw_enable_drawevent), the scroll of legacy backgrounds, the video tick (pending changes
// again) and the drawn-frame counter.
void Run_DrawAndScroll();
// The collector's work for the frame.
void Run_FrameGarbageCollect();

// A function that replaces the whole step (the rollback driver's); null for none.
using FrameHook = void (*)();
void Run_SetFrameHook(FrameHook hook);
