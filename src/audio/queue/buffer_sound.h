// Buffer sounds: sounds over a slice of a script buffer, ids 100000 + slot of the buffer-sound table.
// The device buffer reads the script buffer's bytes in place, so every buffer sound holds one count of
// that buffer's in-use count until it is freed; a buffer in use cannot be deleted, resized or
// reallocated. The buffers are the script side's, found through the engine's script link
// (audio/audio_script_link.h). Main thread only.
#pragma once

#include <cstdint>

// A buffer sound over length bytes from offset of the buffer's used bytes (length 0: the rest), in
// data type 1 (buffer_u8) or 4 (buffer_s16), channels 0 or 2 mono, 1 stereo, at the rate held to
// 8000..48000 Hz: its id, or -1 with the refusal's message (a wrong data type or channel count as a
// script error, the others on the debug console). -1 at once while audio is off.
[[nodiscard]] int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channels);
// Stops the sound's voices hard, releases its buffer's count (when the buffer still exists) and empties
// its entry: 1; 0 when the id names no buffer sound, or one still queued on a play queue's voice (the
// queue frees it when it gives it back).
int32_t Audio_FreeBufferSound(int32_t id);
// The slot of the buffer sound whose device buffer is deviceBuffer, searched from slot 0; -1 for none.
int32_t Audio_FindBufferSoundByDeviceBuffer(uint32_t deviceBuffer);
