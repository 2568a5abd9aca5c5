// One frame of sprite animation of an instance, in the Update's first phase.
#pragma once

class CInstance;

// In the newer layout a sprite whose frames are timed by its own sequence moves the instance's play-head
// through that sequence instead (sprite_sequence.h). Otherwise image_index moves on by image_speed (in the newer layout times the sprite's speed: per game frame,
// or per second divided by the game clock's rate). Passing the frame count n wraps it back once (a
// single subtraction or addition of n, not a modulo) and performs Animation End (Other 7) on the
// instance. An instance whose sprite has no frames does not wrap.
void Run_AdvanceImageIndex(CInstance* instance);
