// Audio output over SDL2 audio, with the null device as the fallback.
#include "platform/media/audio_out.h"

#include "platform/system/platform_clock.h"

#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// Plays sound pulled from a callback, on SDL's audio thread or on a thread paced by the platform
// clock. AudioOut_Open fills one record before either thread starts, tries SDL unless told not to,
// and otherwise starts the null thread; the record's device id then tells later calls which of the
// two runs. Both paths zero the buffer and ask for whole frames, so the callback is used alike.
// AudioOut_Close ends the thread before freeing the record it reads.
struct AudioOut {
    AudioOutFormat format;
    AudioOutCallback callback = nullptr;
    void* user = nullptr;
    SDL_AudioDeviceID device = 0; // 0: the null device
    std::thread nullThread;
    std::atomic<bool> stop{false};
};

namespace {

constexpr char kNullThreadName[] = "ALCdevice_null thread";

// The upper bounds keep the casts to Uint8 and Uint16 in OpenSdlDevice lossless, and the lower
// ones keep the divisors nonzero.
bool FormatIsValid(const AudioOutFormat& format) {
    return format.channels >= 1 && format.channels <= 8 && format.frequency >= 8000 &&
           format.frequency <= 192000 && format.blockFrames >= 1 && format.blockFrames <= 65535;
}

void SdlCallback(void* raw, Uint8* stream, int length) {
    auto* out = static_cast<AudioOut*>(raw);
    std::memset(stream, 0, static_cast<size_t>(length));
    out->callback(out->user, stream, length / AudioOut_BytesPerFrame(out->format));
}

bool OpenSdlDevice(AudioOut* out) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = out->format.frequency;
    wanted.format = out->format.sample == AudioSampleFormat::S16 ? AUDIO_S16SYS : AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(out->format.channels);
    wanted.samples = static_cast<Uint16>(out->format.blockFrames);
    wanted.callback = SdlCallback;
    wanted.userdata = out;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to the device's own format, so the callback always sees ours.
    out->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    // The device id stays 0 on failure, which marks the record as the null device if Open falls
    // back.
    if (out->device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(out->device, 0);
    return true;
}

// Consumes audio at the real rate in blocks of blockFrames, catching up in a burst after a stall.
void RunNullDevice(AudioOut* out) {
    // Linux keeps 15 bytes of a thread's name.
    char shortName[16] = {};
    // Copies the first 15 characters, "ALCdevice_null " with its trailing space; the zeroed last
    // byte ends the string.
    std::memcpy(shortName, kNullThreadName, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);

    const int64_t frequency = out->format.frequency;
    const int64_t block = out->format.blockFrames;
    std::vector<uint8_t> samples(static_cast<size_t>(AudioOut_BytesPerFrame(out->format) * block));
    int64_t start = PlatformClock_Microseconds();
    while (!out->stop.load(std::memory_order_acquire)) {
        // Frames owed since start: 100 ms at 48000 Hz makes 4800 due, so the loop below delivers
        // three blocks of 1600.
        int64_t due = (PlatformClock_Microseconds() - start) * frequency / 1000000;
        if (due < block) {
            PlatformClock_Wait(1000);
            continue;
        }
        for (; due >= block; due -= block) {
            std::memset(samples.data(), 0, samples.size());
            out->callback(out->user, samples.data(), static_cast<int>(block));
            // Moves start past the time this block covers, so that the remainder below one block
            // carries over to the next round.
            start += block * 1000000 / frequency;
        }
    }
}

} // namespace

int AudioOut_BytesPerFrame(const AudioOutFormat& format) {
    return format.channels * (format.sample == AudioSampleFormat::S16 ? 2 : 4);
}

bool AudioOut_GetSystemMixFormat(AudioMixFormat* mix) {
    if (mix == nullptr || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    // The name is not used, but SDL allocates it for the caller, so it is freed whatever the
    // result.
    const bool told = SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0;
    SDL_free(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!told || spec.freq <= 0 || spec.channels == 0) return false;
    mix->frequency = spec.freq;
    mix->channels = spec.channels;
    mix->bits = SDL_AUDIO_BITSIZE(spec.format);
    mix->floating = SDL_AUDIO_ISFLOAT(spec.format) != 0;
    return true;
}

AudioOut* AudioOut_Open(const AudioOutFormat& format, AudioOutCallback callback, void* user) {
    if (callback == nullptr || !FormatIsValid(format)) return nullptr;
    auto out = std::make_unique<AudioOut>();
    out->format = format;
    out->callback = callback;
    out->user = user;
    // Ownership passes to the caller only on success; on the null return below, the unique_ptr
    // frees the record.
    if (!format.nullOnly && OpenSdlDevice(out.get())) return out.release();
    if (format.systemOnly) return nullptr;
    // A thread that cannot start leaves no record behind.
    out->nullThread = std::thread(RunNullDevice, out.get());
    return out.release();
}

void AudioOut_Close(AudioOut* out) {
    if (out == nullptr) return;
    if (out->device != 0) {
        // Closing waits for a running callback, so the record can be deleted afterwards.
        SDL_CloseAudioDevice(out->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        out->stop.store(true, std::memory_order_release);
        out->nullThread.join();
    }
    delete out;
}

bool AudioOut_IsNullDevice(const AudioOut* out) {
    return out->device == 0;
}

bool AudioOut_IsLost(const AudioOut* out) {
    // SDL reports an opened device as stopped once it is disconnected; a merely paused one has
    // another status.
    return out->device != 0 && SDL_GetAudioDeviceStatus(out->device) == SDL_AUDIO_STOPPED;
}

const AudioOutFormat& AudioOut_GetFormat(const AudioOut* out) {
    return out->format;
}
