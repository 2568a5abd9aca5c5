// The output device: the layer's device that plays. It drives the mixer from the platform output's
// thread, in blocks of the output's asking, in the device format that follows the system output's mix
// format (ALC_DeviceFormatForMix) at its rate; 8-bit outputs are mixed in 16 bits, and rates outside
// 8000..192000 Hz at 48000, the platform converting. When the system does not tell its mix format the
// device mixes 16-bit stereo at 48000 Hz. When no system output opens, the platform's null device takes
// its place with those defaults: it mixes at the real rate in blocks of 1600 frames and drops the
// result, so voices still advance and end. The same happens when a system output is lost while playing.
#pragma once

#include "audio/device/alc_device.h"

struct AudioMixFormat;
struct AudioOut;
struct AudioOutFormat;

constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

class ALCdevice_output : public ALCdevice_struct {
  public:
    ALCdevice_output();
    // Stops the mixing thread and waits until it has ended.
    ~ALCdevice_output() override;

    // Opens and starts the system output in the format that follows its mix format, or with nullOnly
    // (or when none opens) the null device.
    void StartPlayback(bool nullOnly);
    // The same with the system's mix format given (null: the system does not tell).
    void OpenOutput(const AudioMixFormat* mix, bool nullOnly);
    // Stops the mixing thread; no block is mixed once it returns.
    void StopPlayback();
    bool IsNullDevice() const;
    // When the system output has been lost: logs it once and plays on through the null device. True
    // when the device was replaced.
    bool ReplaceIfLost();

  private:
    static void MixBlock(void* device, void* samples, int frames);
    // Sets the format, rate and panning for the mix format (null: the defaults).
    void Use(const AudioMixFormat* mix);
    AudioOutFormat Wanted(bool nullDevice) const;
    AudioOut* m_out = nullptr;
};

// The device format for a system mix format: float samples give the 32-bit formats, 16-bit and 8-bit
// samples the formats of their width, by channel count (2 stereo, 4 quad, 6 5.1, 7 6.1, 8 7.1, any
// other count mono); samples of any other size give stereo float.
int32_t ALC_DeviceFormatForMix(bool floating, int32_t bits, int32_t channels);
// Puts frames mixed in the layer's speaker order into the platform output's channel order, which has
// the back speakers of 6.1 and 7.1 before the side ones; the other formats are the same in both.
void ALC_ToOutputOrder(void* samples, int32_t frames, int32_t format);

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
// device has been closed with alcCloseDevice, a later start-up may open the layer again. Refused memory
// leaves nothing open or current and passes on.
bool alcInitDefault(const int32_t* argcp, char* const* argv);
// The current context's output device is checked for loss (ReplaceIfLost); nothing without one.
void alcCheckDevice();
