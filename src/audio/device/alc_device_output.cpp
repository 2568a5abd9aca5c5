#include "audio/device/alc_device_output.h"

#include "audio/device/al_formats.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_capture.h"
#include "audio/device/mixer.h"
#include "audio/device/panning.h"
#include "base/console/console.h"
#include "platform/media/audio_out.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

constexpr char kFallbackLine[] =
    "Could not initialize audio output device.  Falling back to use dummy output.\n";
constexpr char kLostLine[] = "Audio output device lost.  Falling back to use dummy output.\n";

// The device that alcInitDefault opened, while it is open (main thread).
ALCdevice_struct* s_defaultDevice = nullptr;

// The rates the platform output takes; a system rate outside them is left to its conversion.
constexpr int32_t kLowestRate = 8000;
constexpr int32_t kHighestRate = 192000;

// Rotates the back speakers of 6.1 and 7.1 frames before the side ones.
template <typename Sample> void BacksBeforeSides(Sample* samples, int32_t frames, int32_t channels) {
    for (int32_t i = 0; i < frames; ++i) {
        Sample* frame = samples + static_cast<int64_t>(i) * channels;
        std::rotate(frame + 4, frame + 6, frame + channels);
    }
}

} // namespace

int32_t ALC_DeviceFormatForMix(bool floating, int32_t bits, int32_t channels) {
    // Rows: float, 16-bit, 8-bit samples; columns: 2, 4, 6, 7, 8 and any other channel count.
    static constexpr int32_t kFormats[3][6] = {
        {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32, AL_FORMAT_51CHN32, AL_FORMAT_61CHN32, AL_FORMAT_71CHN32,
         AL_FORMAT_MONO_FLOAT32},
        {AL_FORMAT_STEREO16, AL_FORMAT_QUAD16, AL_FORMAT_51CHN16, AL_FORMAT_61CHN16, AL_FORMAT_71CHN16,
         AL_FORMAT_MONO16},
        {AL_FORMAT_STEREO8, AL_FORMAT_QUAD8, AL_FORMAT_51CHN8, AL_FORMAT_61CHN8, AL_FORMAT_71CHN8,
         AL_FORMAT_MONO8},
    };
    const int32_t row = floating ? 0 : bits == 16 ? 1 : bits == 8 ? 2 : -1;
    if (row < 0) return AL_FORMAT_STEREO_FLOAT32;
    const int32_t column = channels == 2   ? 0
                           : channels == 4 ? 1
                           : channels == 6 ? 2
                           : channels == 7 ? 3
                           : channels == 8 ? 4
                                           : 5;
    return kFormats[row][column];
}

void ALC_ToOutputOrder(void* samples, int32_t frames, int32_t format) {
    const int32_t channels = FormatChannelCount(format);
    if (channels != 7 && channels != 8) return;
    if (FormatBytesPerSample(format) == 4)
        BacksBeforeSides(static_cast<float*>(samples), frames, channels);
    else if (FormatBytesPerSample(format) == 2)
        BacksBeforeSides(static_cast<int16_t*>(samples), frames, channels);
}

ALCdevice_output::ALCdevice_output() {
    BuildPanningTable(this);
}

ALCdevice_output::~ALCdevice_output() {
    StopPlayback();
}

void ALCdevice_output::MixBlock(void* device, void* samples, int frames) {
    auto* self = static_cast<ALCdevice_output*>(device);
    MixUpdate(self, samples, frames, true);
    ALC_ToOutputOrder(samples, frames, self->format);
    AdvanceSources(self, frames);
}

void ALCdevice_output::StartPlayback(bool nullOnly) {
    AudioMixFormat mix;
    const bool told = !nullOnly && AudioOut_GetSystemMixFormat(&mix);
    OpenOutput(told ? &mix : nullptr, nullOnly);
}

void ALCdevice_output::OpenOutput(const AudioMixFormat* mix, bool nullOnly) {
    StopPlayback();
    if (!nullOnly) {
        Use(mix);
        m_out = AudioOut_Open(Wanted(false), MixBlock, this);
        if (m_out != nullptr) return;
    }
    Use(nullptr);
    m_out = AudioOut_Open(Wanted(true), MixBlock, this);
}

void ALCdevice_output::Use(const AudioMixFormat* mix) {
    format = AL_FORMAT_STEREO16;
    frequency = 48000;
    if (mix != nullptr) {
        format = ALC_DeviceFormatForMix(mix->floating, mix->bits, mix->channels);
        // The mixer writes no 8-bit samples: such an output gets the 16-bit format of its layout, which
        // the platform output converts.
        if (FormatBytesPerSample(format) == 1) format = ALC_DeviceFormatForMix(false, 16, mix->channels);
        if (mix->frequency >= kLowestRate && mix->frequency <= kHighestRate) frequency = mix->frequency;
    }
    BuildPanningTable(this);
}

AudioOutFormat ALCdevice_output::Wanted(bool nullDevice) const {
    AudioOutFormat wanted;
    wanted.frequency = frequency;
    wanted.channels = FormatChannelCount(format);
    wanted.sample = FormatBytesPerSample(format) == 4 ? AudioSampleFormat::Float32 : AudioSampleFormat::S16;
    wanted.blockFrames = updateSize;
    wanted.nullOnly = nullDevice;
    wanted.systemOnly = !nullDevice;
    return wanted;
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
    auto device = std::make_unique<ALCdevice_output>();
    // The platform output falls back to its null device by itself when no system output opens.
    device->StartPlayback(false);
    if (device->IsNullDevice()) ReleaseConsole().Output(kFallbackLine);
    return device.release();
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
    // The output falls back to the null device, and a context is a plain record: only refused memory
    // stops either step, and then the device is closed again and nothing is current.
    std::unique_ptr<ALCdevice_struct> device(alcOpenDevice("null"));
    ALCcontext_struct* context = alcCreateContext(device.get());
    s_defaultDevice = device.release();
    alcMakeContextCurrent(context);
    return true;
}

void alcCheckDevice() {
    const ALCcontext_struct* context = alcGetCurrentContext();
    if (context == nullptr) return;
    if (auto* output = dynamic_cast<ALCdevice_output*>(context->device)) output->ReplaceIfLost();
}
