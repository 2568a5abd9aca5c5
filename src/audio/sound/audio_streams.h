// Streams: sounds that scripts make at run time from an Ogg file (ids 300000 + slot of the stream
// table). A destroyed stream waits, unresolvable, until no channel plays it; the audio tick frees it.
// Main thread only.
#pragma once

#include <cstdint>

// The save-area file of the name, else the game-folder file; the new stream's id, or -1 when neither
// exists or every stream id is taken (with a line), or when memory is refused (nothing kept).
int32_t Audio_CreateStream(const char* name);
// Stops the stream's voices hard and marks it for the tick to free: 1; -1 for an id outside the
// stream range (with a line) or an empty slot.
int32_t Audio_DestroyStream(int32_t id);
