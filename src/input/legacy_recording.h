// The legacy input recording of -record and -playback: the whole keyboard and mouse state of every
// step as one raw 5146-byte frame, little-endian, frames back to back with no file header. With
// -playback the frames are read instead of the window messages; when both options are given playback
// wins. The stream is opened by name as given (not mapped into the save area). Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t IO_LEGACY_FRAME_SIZE = 5146;

enum class IOLegacyMode { Off, Record, Playback };

// Opens the stream of the mode ("w+b" to record, "rb" to play back), unbuffered; a name that does not
// open leaves the mode on without a stream (recording writes nothing, playback reads nothing). A null
// name switches the mode off.
void IO_Legacy_Open(const char* recordPath, const char* playbackPath);
void IO_Legacy_Close();
IOLegacyMode IO_Legacy_Mode();

// Each frame holds the screen cursor's desktop position; the one the last played frame held.
void IO_Legacy_GetPlayedCursor(int32_t* x, int32_t* y);

// The frame of the current state, and the current state from a frame. A frame cut short overwrites
// only what it holds; the keyboard string always ends by its last entry.
void IO_Legacy_EncodeFrame(uint8_t* frame);
void IO_Legacy_DecodeFrame(const uint8_t* frame, int32_t length);

// One frame read into the current state (nothing at the end of the stream) and one frame written
// and flushed; each does nothing without a stream of its mode.
void IO_Legacy_ReadStep();
void IO_Legacy_WriteStep();
