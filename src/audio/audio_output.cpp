/*
 * Asks the current context for its device on every call and keeps no copy; the fixed answers also
 * serve a context whose device pointer was cleared on closing.
 */
#include "audio/audio_output.h"

#include "audio/device/al_records.h"
#include "audio/device/alc_device.h"

namespace {

const ALCdevice_struct* CurrentDevice() {
    const ALCcontext_struct* context = alcGetCurrentContext();
    return context != nullptr ? context->device : nullptr;
}

} // namespace

int32_t Audio_GetOutputChannels() {
    const ALCdevice_struct* device = CurrentDevice();
    return device != nullptr ? device->outputChannels : 2;
}

int32_t Audio_GetOutputSampleRate() {
    const ALCdevice_struct* device = CurrentDevice();
    return device != nullptr ? device->frequency : 48000;
}
