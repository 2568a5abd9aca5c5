// The capture half of the device layer: the list of capture device names, and the capture device that
// records from one of them. Whatever the caller asks for, it records signed 16-bit mono at 16000 Hz
// into a ring buffer of 32000 samples, which the capture thread (the back end's callback) fills and the
// main thread reads. Opening depends on the list of the last alcGetString listing: names are tied to
// the back end's devices by its index at that listing.
#pragma once

#include "audio/device/alc_device.h"
#include "audio/device/capture_converter.h"
#include "base/containers/ring_buffer.h"

#include <atomic>
#include <cstdint>

struct AudioCaptureStream;

constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;

// The capture ring holds 2 seconds: 32000 samples.
constexpr int32_t kCaptureBufferSamples = 32000;
constexpr int32_t kCaptureListBytes = 1024;

class ALCdevice_capture : public ALCdevice_struct {
  public:
    ALCdevice_capture();
    // Closes the stream when it is open.
    ~ALCdevice_capture() override;

    // Whether the ring was given its block (a device without one would record nothing).
    bool HasRing() const { return m_ring.Capacity() > 0; }
    // Opens the back end's device of that name; false when it cannot be opened.
    [[nodiscard]] bool OpenCapture(const char* name);
    // Stops the stream: no packet arrives once it returns.
    void CloseCapture();
    void StartCapture() { m_recording.store(true); }
    void StopCapture() { m_recording.store(false); }
    bool IsRecording() const { return m_recording.load(); }
    // Up to samples samples from the ring into destination: the bytes read.
    int32_t ReadCaptureSamples(void* destination, int32_t samples);
    int32_t GetCaptureSampleCount() { return static_cast<int32_t>(m_ring.Available() / 2); }

  private:
    static void OnPacket(void* device, const AudioCapturePacket& packet);

    RingBuffer m_ring{kCaptureBufferSamples * 2};
    AudioCaptureStream* m_stream = nullptr;
    std::atomic<bool> m_recording{false};
    CaptureConverter m_converter; // used on the capture thread only
};

// Rebuilds the list from the back end: the names one after another, each ended by a NUL, the list
// ended by an empty name, in 1024 bytes. A name that no longer fits ends the list after "out of space
// for device string %d" (its index) on the debug console.
const char* EnumerateCaptureDevices();
// With no device and ALC_CAPTURE_DEVICE_SPECIFIER: the rebuilt list. A capture specifier asked of a
// device is not supported (a line on the debug console, null). Otherwise null.
const char* alcGetCaptureString(const ALCdevice_struct* device, int32_t param);
// The capture device of the listed name (byte for byte; "could not find device %s" on the debug
// console when none), open and filling its ring but not recording; null when it cannot be opened or
// its ring's memory is refused.
// Frequency, format and buffer size are not used.
[[nodiscard]] ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t frequency, int32_t format,
                                                     int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
// samples samples into buffer: the bytes read (0 for a device that does not capture).
int32_t alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);
// ALC_CAPTURE_SAMPLES: values[0] := the waiting samples (0 for an output device) when values is given
// and size is 1 or more. Any other parameter: a line on the debug console, values untouched.
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* values);
// Stops, closes and frees a capture device; true.
bool alcCaptureCloseDevice(ALCdevice_struct* device);
