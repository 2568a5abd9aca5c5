/*
 * Builds the panning table once the format is set; each render then mixes its block before
 * advancing the sources.
 */
#include "audio/device/alc_device_offline.h"

#include "audio/device/mixer.h"
#include "audio/device/panning.h"

ALCdevice_offline::ALCdevice_offline(int32_t outputFormat, int32_t outputFrequency) {
    format = outputFormat;
    frequency = outputFrequency;
    BuildPanningTable(this);
}

void ALCdevice_offline::Render(void* block, int32_t frames) {
    MixUpdate(this, block, frames, true);
    AdvanceSources(this, frames);
}
