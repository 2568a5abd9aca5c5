#include "audio/device/alc_device_output.h"

#include "audio/device/al_records.h"
#include "audio/device/alc_capture.h"
#include "audio/device/mixer.h"
#include "audio/device/panning.h"
#include "base/console/console.h"
#include "platform/media/audio_out.h"

namespace {

constexpr char kFallbackLine[] =
    "Could not initialize audio output device.  Falling back to use dummy output.\n";
constexpr char kLostLine[] = "Audio output device lost.  Falling back to use dummy output.\n";

// The device that alcInitDefault opened, while it is open (main thread).
ALCdevice_struct* s_defaultDevice = nullptr;

} // namespace

ALCdevice_output::ALCdevice_output() {
    BuildPanningTable(this);
}

ALCdevice_output::~ALCdevice_output() {
    StopPlayback();
}

void ALCdevice_output::MixBlock(void* device, void* samples, int frames) {
    auto* self = static_cast<ALCdevice_output*>(device);
    MixUpdate(self, samples, frames, true);
    AdvanceSources(self, frames);
}

void ALCdevice_output::StartPlayback(bool nullOnly) {
    StopPlayback();
    // Whole 16-bit stereo frames: the mixer fills every frame of this format.
    format = AL_FORMAT_STEREO16;
    frequency = 48000;
    BuildPanningTable(this);
    AudioOutFormat wanted;
    wanted.frequency = frequency;
    wanted.channels = outputChannels;
    wanted.sample = AudioSampleFormat::S16;
    wanted.blockFrames = updateSize;
    wanted.nullOnly = nullOnly;
    m_out = AudioOut_Open(wanted, MixBlock, this);
}

void ALCdevice_output::StopPlayback() {
    AudioOut_Close(m_out);
    m_out = nullptr;
}

bool ALCdevice_output::IsNullDevice() const {
    return m_out == nullptr || AudioOut_IsNullDevice(m_out);
}

bool ALCdevice_output::ReplaceIfLost() {
    if (m_out == nullptr || !AudioOut_IsLost(m_out)) return false;
    ReleaseConsole().Output(kLostLine);
    StartPlayback(true);
    return true;
}

ALCdevice_struct* alcOpenDevice(const char* /*name*/) {
    auto* device = new ALCdevice_output();
    // The platform output falls back to its null device by itself when no system output opens.
    device->StartPlayback(false);
    if (device->IsNullDevice()) ReleaseConsole().Output(kFallbackLine);
    return device;
}

bool alcCloseDevice(ALCdevice_struct* device) {
    if (device == s_defaultDevice) s_defaultDevice = nullptr;
    delete device;
    return true;
}

const char* alcGetString(const ALCdevice_struct* device, int32_t param) {
    if (param == ALC_CAPTURE_DEVICE_SPECIFIER) return alcGetCaptureString(device, param);
    return device != nullptr && param == ALC_DEVICE_SPECIFIER ? "QXOpenAL Device" : nullptr;
}

bool alcInitDefault(const int32_t* argcp, char* const* argv) {
    if (s_defaultDevice != nullptr || (argcp == nullptr) != (argv == nullptr)) return false;
    // Neither step can fail: the output falls back to the null device, and a context is a plain record.
    s_defaultDevice = alcOpenDevice("null");
    alcMakeContextCurrent(alcCreateContext(s_defaultDevice));
    return true;
}

void alcCheckDevice() {
    const ALCcontext_struct* context = alcGetCurrentContext();
    if (context == nullptr) return;
    if (auto* output = dynamic_cast<ALCdevice_output*>(context->device)) output->ReplaceIfLost();
}
