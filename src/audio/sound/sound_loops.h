// Looping and loop points of sounds and voices. Loop points are seconds; a loop end of 0 or less
// means the end of the sound; a point that is not a number is taken as 0. A sound's points are what
// its new voices take; a sound id also moves the points of every voice of it. Play queues have none.
// Main thread only.
#pragma once

#include <cstdint>

// Voice ids only (a sound's looping is chosen per play).
void Audio_SetLoop(int32_t id, bool flag);
bool Audio_GetLoop(int32_t id);
void Audio_SetLoopStart(int32_t id, double seconds);
void Audio_SetLoopEnd(int32_t id, double seconds);
// A sound's stored value or a live voice's; 0 for anything else.
double Audio_GetLoopStart(int32_t id);
double Audio_GetLoopEnd(int32_t id);
