// A small audio world for tests: the collector's test world, an offline device with a current
// context, the bus registry, and a mixer clock that the test sets. Helpers make buffers over sample
// vectors, play sources and render blocks.
#pragma once

#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/mixer.h"
#include "runtime/registries/code_variable.h"
#include "support/gc_test_world.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audiotest {

inline int64_t g_Now = 0;
inline int64_t FakeClock() {
    return g_Now;
}

class AudioWorld : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
        Mixer_SetClock(FakeClock);
        g_Now = 0;
        g_LastMixTime.store(0);
        g_AudioTickTime = 0;
        OpenDevice(AL_FORMAT_STEREO16, 48000);
        registry = new AudioBusManager();
        alGetError();
    }

    void TearDown() override {
        CloseDevice();
        delete registry;
        Mixer_SetClock(nullptr);
        g_LastMixTime.store(0);
        Code_Variable_FreeTables();
        World::TearDown();
    }

    // Replaces the device and its context (sources and buffers go with the old context).
    void OpenDevice(int32_t format, int32_t frequency) {
        CloseDevice();
        device = std::make_unique<ALCdevice_offline>(format, frequency);
        context = alcCreateContext(device.get());
        alcMakeContextCurrent(context);
    }

    void CloseDevice() {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
        device.reset();
    }

    uint32_t NewSource() {
        uint32_t id = 0;
        alGenSources(1, &id);
        return id;
    }

    ALsource_struct* Source(uint32_t id) { return AL_FindSource(context, id); }

    // A buffer over the samples (kept by the test), with the format and rate given.
    template <typename Sample>
    uint32_t NewBuffer(const std::vector<Sample>& samples, int32_t format, int32_t frequency) {
        uint32_t id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, samples.data(), static_cast<int32_t>(samples.size() * sizeof(Sample)),
                     frequency);
        return id;
    }

    // A source playing the buffer, unpanned (every output position gets its full gain).
    uint32_t PlayUnpanned(uint32_t buffer, bool looping = false) {
        const uint32_t id = NewSource();
        alSourcei(id, AL_BUFFER, static_cast<int32_t>(buffer));
        alSourcei(id, AL_SOURCE_UNPANNED, 1);
        alSourcei(id, AL_LOOPING, looping ? 1 : 0);
        alSourcePlay(id);
        return id;
    }

    // One 16-bit block of the device's channels.
    std::vector<int16_t> Render16(int32_t frames) {
        std::vector<int16_t> block(static_cast<size_t>(frames) * device->outputChannels, 0);
        device->Render(block.data(), frames);
        return block;
    }

    std::vector<float> RenderFloat(int32_t frames) {
        std::vector<float> block(static_cast<size_t>(frames) * device->outputChannels, 0.0f);
        device->Render(block.data(), frames);
        return block;
    }

    std::unique_ptr<ALCdevice_offline> device;
    ALCcontext_struct* context = nullptr;
    AudioBusManager* registry = nullptr;
};

} // namespace audiotest
