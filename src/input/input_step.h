// The life of the input state: its start and the one operation that advances it once per game step.
#pragma once

// At start-up, once the window exists: empties the touch-point snapshot, clears keyboard, keyboard
// string and mouse device 0 (IO_Clear), makes the key map the identity and frees every virtual key.
void IO_Init();

// At shut-down, after the last frame: releases the gamepad devices, closes the legacy record or
// playback file and deletes every virtual key.
void IO_End();

// The part of the step that lives above this layer, installed by it: the buffer recorder's frame
// (recording or playback). Null: none.
using IOStepHook = void (*)();
void IO_SetRecorderStep(IOStepHook step);

// Once per step, before the step's events: clears the pressed, released and wheel edges of every key
// and device, then turns the pending state written by the message handlers since the previous step
// into the current state, polls the gamepads, applies the virtual keys, runs the buffer recorder and
// writes the legacy frame when recording; under legacy playback it reads one recorded frame instead
// and does nothing else. The state then stays as it is for the rest of the step.
//
// A key that went down and up between two steps is seen pressed and released in the next step, never
// held. A mouse button in the same case is seen pressed and held in the next step and released in the
// step after it, so that a click shorter than a step counts. Touch devices 1..9 are sampled once per
// step from their touch-down flags, so a touch that comes and goes between two steps leaves no edge. VK_LSHIFT (160) and VK_RSHIFT (161) come from the keyboard's present state of those keys,
// taken as held only while the messages hold VK_SHIFT (16).
void IO_StartStep();
