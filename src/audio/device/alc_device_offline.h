// ALCdevice_offline: a device without a thread or a clock of its own. Each Render mixes the frames
// asked for into the caller's block and moves the sources on, as a mixing thread's block would;
// tests and benchmarks drive the mixer through it, with the mixer's clock replaced where the time
// of a block matters.
#pragma once

#include "audio/device/alc_device.h"

class ALCdevice_offline : public ALCdevice_struct {
  public:
    // The format and rate of the blocks; the panning table is built for the format.
    explicit ALCdevice_offline(int32_t outputFormat = AL_FORMAT_STEREO16, int32_t outputFrequency = 48000);

    // MixUpdate (spatial) into block, which holds frames x channels samples of the format, then
    // AdvanceSources by the same frames.
    void Render(void* block, int32_t frames);
};
