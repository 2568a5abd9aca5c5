// Recording: the list of recorders (capture devices) that scripts index, the table of running
// recordings, and the per-frame hand-over of captured samples to the game. Recording is always 16-bit
// mono at 16000 Hz. Each frame, a recording with more than a tenth of a second waiting hands its
// samples over in a new script buffer, through the script link (audio/audio_script_link.h), as
// asynchronous event 73. None of the entry points tests whether audio is on (the built-ins do). Main
// thread only; the capture device fills its ring on its own thread.
#pragma once

#include "base/containers/carray.h"

#include <cstdint>

struct ALCdevice_struct;

constexpr int32_t kAudioRecordingRate = 16000;

struct SRecordingDevice {
    SRecordingDevice() = default;
    ~SRecordingDevice();
    SRecordingDevice(const SRecordingDevice&) = delete;
    SRecordingDevice& operator=(const SRecordingDevice&) = delete;
    char* name = nullptr; // owned
};

struct SRecordingInfo {
    SRecordingInfo() = default;
    // Closes the capture device when it is open.
    ~SRecordingInfo();
    SRecordingInfo(const SRecordingInfo&) = delete;
    SRecordingInfo& operator=(const SRecordingInfo&) = delete;
    int32_t sampleRate = 0;
    int32_t format = 0;
    char* deviceName = nullptr; // owned
    bool recording = false;
    ALCdevice_struct* captureDevice = nullptr;
};

// Rebuilds the recorder list from the device layer: the number of recorders, or -1 with the list as it
// was when memory refuses part of the new one.
[[nodiscard]] int32_t Audio_GetRecorderCount();
int32_t Audio_EnumerateRecorders();
// The recorder list as last built: its length, and the device at an index (null outside the list).
int32_t Audio_GetRecorderListLength();
const SRecordingDevice* Audio_GetRecorder(int32_t index);
// Opens the recorder's capture device (or restarts its stopped recording) and records: the recording
// index, or -1 with a line on the debug console.
int32_t Audio_StartRecording(int32_t recorder);
// Stops and closes a running recording and empties its entry: 0; -1 with a line when it is not
// recording.
int32_t Audio_StopRecording(int32_t index);
// Stops every index of the recording table as Audio_StopRecording does (an empty index says it is not
// recording), then empties the table and the recorder list (audio shut-down).
void Audio_StopAllRecordings();
SRecordingInfo* Audio_GetRecording(int32_t index);
// The recording whose device name equals the recorder's name, or null.
SRecordingInfo* Audio_FindRecordingForDevice(int32_t recorder);
// The tick's step: one audio-recording event per recording with more than 1600 samples waiting.
void Audio_HandOverRecordings();
