// The track position of a sound (where its next plays start) or of one voice (where it plays now).
// Main thread only.
#pragma once

#include "platform/system/interleave_point.h"

#include <cstdint>

// Seconds of 0 or less (and NaN) become 0. A sound id: its start position when that lies before its
// length. A voice id: a compressed voice's channel seeks there; an uncompressed voice that plays (or
// is paused) moves its source. A play queue refuses with a line.
void Audio_SetTrackPosition(int32_t id, double seconds);
// A voice's position in seconds (a compressed voice's from its buffers' position markers), a sound's
// start position, or 0.
double Audio_GetTrackPosition(int32_t id);

// Reached as a compressed voice's position is read: the mixer may move its source on at any moment,
// and the source's offset and processed count are read together.
extern InterleavePoint g_TrackPositionPoint;
