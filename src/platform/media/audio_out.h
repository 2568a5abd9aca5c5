// Audio output: a playback stream that pulls interleaved samples from a callback on its own thread.
// It opens the system's default output through SDL2 audio; when no output opens, a null device takes
// its place that calls the callback at the real rate from a thread named "ALCdevice_null thread" and
// drops what it gets, so the engine always has an output and a clock.
#pragma once

enum class AudioSampleFormat { S16, Float32 };

struct AudioOutFormat {
    int frequency = 48000;
    int channels = 2;
    AudioSampleFormat sample = AudioSampleFormat::S16;
    // Frames per callback: exact for the null device, the size asked of a system device.
    int blockFrames = 1600;
    // Set: the null device opens without trying the system's output.
    bool nullOnly = false;
};

// Fills `frames` frames of the output's format at `samples` (zeroed before the call). Runs on the
// output's thread; it must not wait long.
using AudioOutCallback = void (*)(void* user, void* samples, int frames);

struct AudioOut;

// Opens and starts the output with the format given (channels 1..8, frequency 8000..192000, block
// 1..65535 frames). Answers null only for a format outside those ranges or a missing callback; when no
// system device opens it answers the null device.
AudioOut* AudioOut_Open(const AudioOutFormat& format, AudioOutCallback callback, void* user);
// Stops the output; the callback is not running and is never called again once this returns.
void AudioOut_Close(AudioOut* out);

bool AudioOut_IsNullDevice(const AudioOut* out);
// True once a system output has stopped for good (its device was unplugged or failed); never for the
// null device.
bool AudioOut_IsLost(const AudioOut* out);
const AudioOutFormat& AudioOut_GetFormat(const AudioOut* out);
int AudioOut_BytesPerFrame(const AudioOutFormat& format);
