// The output device: the layer's device that plays. It drives the mixer from the platform output's
// thread, in blocks of the output's asking, in 16-bit stereo at 48000 Hz (the system output converts
// to its own format). When no system output opens, the platform's null device takes its place: it
// mixes at the real rate in blocks of 1600 frames and drops the result, so voices still advance and
// end. The same happens when a system output is lost while playing.
#pragma once

#include "audio/device/alc_device.h"

struct AudioOut;

constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

class ALCdevice_output : public ALCdevice_struct {
  public:
    ALCdevice_output();
    // Stops the mixing thread and waits until it has ended.
    ~ALCdevice_output() override;

    // Opens and starts the system output, or with nullOnly (or when none opens) the null device.
    void StartPlayback(bool nullOnly);
    // Stops the mixing thread; no block is mixed once it returns.
    void StopPlayback();
    bool IsNullDevice() const;
    // When the system output has been lost: logs it once and plays on through the null device. True
    // when the device was replaced.
    bool ReplaceIfLost();

  private:
    static void MixBlock(void* device, void* samples, int frames);
    AudioOut* m_out = nullptr;
};

// A started device (the null device when no system output opens, with the fallback line on the
// release console); never null.
ALCdevice_struct* alcOpenDevice(const char* name);
// Stops the device's mixing thread, waits for it and frees the device; true.
bool alcCloseDevice(ALCdevice_struct* device);
// "QXOpenAL Device" for ALC_DEVICE_SPECIFIER with a device; the capture list for
// ALC_CAPTURE_DEVICE_SPECIFIER (alc_capture.h); null otherwise.
const char* alcGetString(const ALCdevice_struct* device, int32_t param);
// Opens the output device (alcOpenDevice), makes a context on it and makes that context current: true.
// False, opening nothing, while the device of an earlier successful call is still open, or when exactly
// one of argcp and argv is given (both are otherwise unused; the engine passes neither). Once that
// device has been closed with alcCloseDevice, a later start-up may open the layer again.
bool alcInitDefault(const int32_t* argcp, char* const* argv);
// The current context's output device is checked for loss (ReplaceIfLost); nothing without one.
void alcCheckDevice();
