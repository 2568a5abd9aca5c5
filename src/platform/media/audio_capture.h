// Audio capture: the system's capture devices (microphones), listed by name and opened by name as a
// stream of packets that a callback receives on the capture thread. The SDL2 back end opens a device
// as 32-bit float mono at 16000 Hz, letting SDL change only the rate; each callback packet is one
// packet. Tests install a back end of their own.
#pragma once

#include <cstdint>

// One packet as the device delivers it: frames of channels interleaved samples of bits each (32:
// float), at rate Hz; silent packets carry no meaningful data. data holds bytes bytes.
struct AudioCapturePacket {
    int32_t channels = 1;
    int32_t bits = 32;
    int32_t rate = 16000;
    int32_t frames = 0;
    bool silent = false;
    const void* data = nullptr;
    int32_t bytes = 0;
};

// Runs on the capture thread for each packet; it must not wait long.
using AudioCaptureCallback = void (*)(void* user, const AudioCapturePacket& packet);
// Receives each device of a listing: its index and name (null when the name cannot be had).
using AudioCaptureVisitor = void (*)(void* user, int32_t index, const char* name);

struct AudioCaptureStream;

class AudioCaptureBackend {
  public:
    virtual ~AudioCaptureBackend() = default;
    // Visits every capture device in the system's order: the count.
    virtual int32_t ListDevices(AudioCaptureVisitor visit, void* user) = 0;
    // Opens and starts the device of that exact name; null when it cannot be opened.
    [[nodiscard]] virtual AudioCaptureStream* Open(const char* name, AudioCaptureCallback callback, void* user) = 0;
    // Stops the stream; the callback is not running and never runs again once this returns.
    virtual void Close(AudioCaptureStream* stream) = 0;
};

// The back end in use: SDL2's unless one was installed.
AudioCaptureBackend& AudioCapture_Backend();
// Installs a back end (null: SDL2's again); the caller keeps it alive while installed.
void AudioCapture_SetBackend(AudioCaptureBackend* backend);
