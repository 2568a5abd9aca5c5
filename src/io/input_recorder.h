// The buffer recorder: scripts record the chosen input devices of every step into a buffer as 32-bit
// values and save it compressed into the save area; a saved recording is loaded, puts the random
// generator back in the state it had when the recording began, and is played back over the live input
// of each step until its data ends, when the game gets an asynchronous system event (kind 75)
// {"type": "ReplayPlaybackStopped"}. Recording and playing exclude each other. Main thread only.
//
// Recording: s32 version 20817; u32 seed, u32 state index and 16 u32 state words of the random
// generator; s32 header word (0); s32 frame count; s32 device flags; the header text as buffer_string.
// Then one frame per step, every value an s32: per recorded device (all ten with flag bit 1, else
// device 0 with bit 0) x, y, last button, button, the held, released and pressed flags of buttons 1..5
// and the two wheel flags (21 values); with bit 2 the keyboard: last key, keyboard key, the held,
// released and pressed flags of keys 0..255 and the any-key pressed, released and held flags (773).
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>

constexpr int32_t IO_RECORDING_VERSION = 20817;
constexpr int32_t IO_RECORD_DEVICE0 = 1, IO_RECORD_ALL_DEVICES = 2, IO_RECORD_KEYBOARD = 4;

struct InputRecorder {
    char* headerText = nullptr; // of the last loaded recording; written into new ones
    int32_t headerWord = 0;
    int32_t recordBuffer = -1; // buffer ids, -1 none
    int32_t playBuffer = -1;
    // The serials of those buffers: a script may delete a buffer and have its id given to a buffer of
    // its own, which the recorder then neither writes, reads nor destroys.
    uint64_t recordSerial = 0;
    uint64_t playSerial = 0;
    CWrapCounter frameCount{0}; // a 32-bit field of the file: past INT32_MAX it wraps
    int32_t frameCountPosition = 0;
    int32_t playLength = 0;
    int32_t deviceFlags = 0;
    int64_t framesDone = 0;
    bool playing = false;
    bool recording = false;
};

InputRecorder& IO_Recorder();

// The bytes of one frame with the flags.
int32_t IO_Record_FrameSize(int32_t deviceFlags);

// Each refusal is a console line and nothing else. A recording whose file cannot be written is kept
// ("Unable to save recording %s"), to be saved under another name. The header and each frame are
// written whole or not at all: a record buffer that memory refuses to grow leaves no record buffer at
// the start, and skips the frame ("Unable to grow RecordBuffer, frame not recorded").
void IO_Record_Start(int32_t deviceFlags);
void IO_Record_Frame();
void IO_Record_Save(const char* name);
// Reads the file (the game's folder first, then the save area) and loads its bytes.
void IO_Playback_Load(const char* name);
// A recording from its compressed bytes: the play buffer replaced, then the header read into the
// random generator, the counts and the header text (left as they were for another version or for a
// generator index outside 0..15). Bytes that do not inflate, and a play buffer or header text memory
// refuses, change nothing and say so on the console ("Unable to decompress input playback", "Unable to
// load input playback, out of memory").
void IO_Playback_LoadBytes(const uint8_t* bytes, uint32_t size);
void IO_Playback_Start();
void IO_Playback_Frame();
// The recorder's part of the input step: a frame recorded while recording, else one played while
// playing.
void IO_Recorder_Step();
// Back to idle, with its buffers and text freed (tests and shut-down).
void IO_Recorder_Reset();
