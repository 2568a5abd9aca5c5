// Audio output: a playback stream that pulls interleaved samples from a callback on its own thread.
// It opens the system's default output through SDL2 audio; when no output opens, a null device takes
// its place that calls the callback at the real rate from a thread named "ALCdevice_null thread" and
// drops what it gets, so the engine always has an output and a clock. Whatever format it is opened
// with, the system output converts to its own.
//
// Channels are interleaved in this order: 1 centre; 2 left, right; 3 left, right, LFE; 4 front
// left, front right, back left, back right; 5 the same with LFE after front right; 6 front left,
// front right, centre, LFE, surround left, surround right; 7 front left, front right, centre, LFE,
// back centre, side left, side right; 8 front left, front right, centre, LFE, back left, back right,
// side left, side right.
#pragma once

// What the system's default output mixes in: its rate, channel count and sample type.
struct AudioMixFormat {
    int frequency = 48000;
    int channels = 2;
    int bits = 16;
    bool floating = false;
};

enum class AudioSampleFormat { S16, Float32 };

struct AudioOutFormat {
    int frequency = 48000;
    int channels = 2;
    AudioSampleFormat sample = AudioSampleFormat::S16;
    // Frames per callback: exact for the null device, the size asked of a system device.
    int blockFrames = 1600;
    // Set: the null device opens without trying the system's output.
    bool nullOnly = false;
    // Set: no null device takes the place of a system output that does not open.
    bool systemOnly = false;
};

// Fills `frames` frames of the output's format at `samples` (zeroed before the call). Runs on the
// output's thread; it must not wait long.
using AudioOutCallback = void (*)(void* user, void* samples, int frames);

struct AudioOut;

// The default output's own mix format; false, leaving mix alone, when there is no output or its
// driver cannot tell.
[[nodiscard]] bool AudioOut_GetSystemMixFormat(AudioMixFormat* mix);

// Opens and starts the output with the format given (channels 1..8, frequency 8000..192000, block
// 1..65535 frames). Answers null for a format outside those ranges, a missing callback, or (with
// systemOnly) no system device; otherwise, when no system device opens, the null device.
[[nodiscard]] AudioOut* AudioOut_Open(const AudioOutFormat& format, AudioOutCallback callback, void* user);
// Stops the output; the callback is not running and is never called again once this returns.
void AudioOut_Close(AudioOut* out);

bool AudioOut_IsNullDevice(const AudioOut* out);
// True once a system output has stopped for good (its device was unplugged or failed); never for the
// null device.
bool AudioOut_IsLost(const AudioOut* out);
const AudioOutFormat& AudioOut_GetFormat(const AudioOut* out);
int AudioOut_BytesPerFrame(const AudioOutFormat& format);
