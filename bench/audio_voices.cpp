// The audio system under a game's load: 128 looping voices started through the audio_play_sound
// built-ins, 96 plain and 32 on emitters that move every frame and are routed to a bus with Reverb1,
// played on the null device (its mixing thread runs at the real rate, in blocks of 1600 frames at
// 48 kHz) while the main thread runs 60 frames a second, each with one audio tick.
// "mix_core_pct" is the CPU time of every thread but the main one over the wall time (the share of
// one core the mixing takes); "tick_us" is the audio tick's mean time per frame.
//
// Peer, in the same run: the same 128 sources each through its own SDL_AudioStream resampled to 48 kHz
// float stereo, panned and summed by a thread of its own in blocks of 1600 frames at the real rate;
// its main thread works out the 32 moving sources' pan gains each frame ("tick_us").
#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/audio_system.h"
#include "audio/audio_tick.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/device/al.h"
#include "audio/device/alc_device_output.h"
#include "audio/effects/effect_struct.h"
#include "audio/emitter_table.h"
#include "audio/sound/sound_table.h"
#include "base/time/timing.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/rvalue.h"

#include "bench_clock.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kVoices = 128;
constexpr int kOnEmitters = 32;
constexpr int kSounds = 8;
constexpr int kRate = 48000;
constexpr int kBlock = 1600;
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr int kFrames = 300; // five seconds

// One sound: two seconds of a tone with some noise, 16-bit, mono or stereo, 22.05 or 44.1 kHz.
struct Sound {
    int channels;
    int rate;
    std::vector<int16_t> samples;
};

const std::vector<Sound>& Sounds() {
    static const std::vector<Sound> sounds = [] {
        std::vector<Sound> made;
        uint32_t seed = 12345;
        for (int s = 0; s < kSounds; ++s) {
            Sound sound{1 + s % 2, s % 4 < 2 ? 44100 : 22050, {}};
            const int samples = sound.rate * 2 * sound.channels;
            for (int i = 0; i < samples; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = static_cast<float>(seed >> 9) / 8388608.0f - 1.0f;
                const float x = 0.4f * std::sin(static_cast<float>(i) * 0.03f * (1 + s)) + 0.1f * noise;
                sound.samples.push_back(static_cast<int16_t>(x * 32767));
            }
            made.push_back(std::move(sound));
        }
        return made;
    }();
    return sounds;
}

// CPU seconds of the whole process and of the calling thread.
double CpuSeconds(clockid_t clock) {
    return static_cast<double>(BenchClock_Micros(clock)) * 1e-6;
}

// Runs kFrames frames of frame(), 60 a second, and reports the other threads' CPU share and the mean
// time of frame().
template <typename Frame> void RunFrames(benchmark::State& state, Frame frame) {
    double tickSeconds = 0.0;
    const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallStart = std::chrono::steady_clock::now();
    auto next = wallStart;
    int frames = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        frame(frames++);
        tickSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double others = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) -
                          (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart);
    state.counters["mix_core_pct"] = 100.0 * others / wall;
    state.counters["tick_us"] = frames > 0 ? 1e6 * tickSeconds / frames : 0.0;
}

RValue Number(double value) {
    RValue v{};
    RValue_SetReal(&v, value);
    return v;
}

RValue Call(const char* name, std::vector<RValue> args) {
    BuiltinFunctionPtr function = nullptr;
    Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    RValue result{};
    RValue_SetUndefined(&result);
    function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
}

// An emitter's place at a frame: a circle of radius 50 around the listener.
void EmitterPlace(int emitter, int frame, float* x, float* z) {
    const float angle = 0.05f * static_cast<float>(frame) + static_cast<float>(emitter) * 0.2f;
    *x = 50.0f * std::cos(angle);
    *z = 50.0f * std::sin(angle);
}

void BM_EngineVoices(benchmark::State& state) {
    Timing_Init();
    Code_Variable_InitTables(0, 0);
    if (Function_FindBuiltin("audio_play_sound") < 0) Audio_RegisterFunctions();
    g_LoadedGame.audio = true;
    ALCdevice_output device;
    device.StartPlayback(true);
    Audio_Init(&device);
    (void)g_SoundAssets.SetLength(kSounds);
    for (int s = 0; s < kSounds; ++s) {
        const Sound& sound = Sounds()[s];
        auto* record = new cAudio_Sound();
        record->deviceBuffer = static_cast<int32_t>(
            alCreateBufferFromPCM(sound.samples.data(), static_cast<int32_t>(sound.samples.size() * 2),
                                  sound.channels, 16, static_cast<float>(sound.rate)));
        g_SoundAssets.Set(s, record);
    }
    AudioBus* bus = g_pAudioBusManager.load()->CreateBus();
    bus->SetEffect(0, AudioEffectStruct_Create(AUDIO_EFFECT_REVERB1, nullptr));
    Call("audio_falloff_set_model", {Number(2)});
    for (int v = 0; v < kVoices - kOnEmitters; ++v)
        Call("audio_play_sound", {Number(v % kSounds), Number(0), Number(1), Number(0.1)});
    for (int e = 0; e < kOnEmitters; ++e) {
        const int32_t emitter = Call("audio_emitter_create", {}).v32;
        Audio_SetEmitterBus(emitter, bus);
        Call("audio_play_sound_on",
             {Number(emitter), Number(e % kSounds), Number(1), Number(0), Number(0.1)});
    }
    RunFrames(state, [](int frame) {
        for (int e = 0; e < kOnEmitters; ++e) {
            float x = 0.0f, z = 0.0f;
            EmitterPlace(e, frame, &x, &z);
            Audio_SetEmitterPosition(e, x, 0.0f, z);
        }
        Audio_Tick();
    });
    device.StopPlayback(); // no block is mixed while the audio system shuts down
    Audio_Quit();
    g_LoadedGame.audio = false;
    Code_Variable_FreeTables();
}

// The peer: a stream per source, a mixing thread at the real rate, pan gains worked out per frame.
void BM_SDLAudioStreamVoices(benchmark::State& state) {
    struct Stream {
        SDL_AudioStream* stream;
        const Sound* sound;
        int cursor;
        std::atomic<float> left;
        std::atomic<float> right;
    };
    std::vector<Stream> streams(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        const Sound& sound = Sounds()[v % kSounds];
        streams[v].stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(sound.channels), sound.rate,
                                               AUDIO_F32SYS, 2, kRate);
        streams[v].sound = &sound;
        streams[v].cursor = 0;
        streams[v].left = streams[v].right = 0.0707f;
    }
    std::atomic<bool> running{true};
    std::thread mixer([&] {
        std::vector<float> mix(kBlock * 2), part(kBlock * 2);
        std::vector<int16_t> block(kBlock * 2);
        const int wanted = kBlock * 2 * static_cast<int>(sizeof(float));
        auto next = std::chrono::steady_clock::now();
        while (running.load()) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (Stream& s : streams) {
                const int frameBytes = s.sound->channels * 2;
                const int frames = static_cast<int>(s.sound->samples.size()) / s.sound->channels;
                while (SDL_AudioStreamAvailable(s.stream) < wanted) {
                    const int count = std::min(512, frames - s.cursor);
                    SDL_AudioStreamPut(
                        s.stream, s.sound->samples.data() + static_cast<size_t>(s.cursor) * s.sound->channels,
                        count * frameBytes);
                    s.cursor = (s.cursor + count) % frames;
                }
                SDL_AudioStreamGet(s.stream, part.data(), wanted);
                const float left = s.left.load(), right = s.right.load();
                for (int i = 0; i < kBlock; ++i) {
                    mix[2 * i] += left * part[2 * i];
                    mix[2 * i + 1] += right * part[2 * i + 1];
                }
            }
            for (size_t i = 0; i < mix.size(); ++i)
                block[i] = static_cast<int16_t>(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f));
            benchmark::DoNotOptimize(block.data());
            next += std::chrono::microseconds(1000000 * kBlock / kRate);
            std::this_thread::sleep_until(next);
        }
    });
    RunFrames(state, [&](int frame) {
        for (int e = 0; e < kOnEmitters; ++e) {
            float x = 0.0f, z = 0.0f;
            EmitterPlace(e, frame, &x, &z);
            const float distance = std::sqrt(x * x + z * z);
            const float gain = 0.1f * 100.0f / (100.0f + std::max(distance - 100.0f, 0.0f));
            const float pan = 0.5f + 0.5f * x / std::max(distance, 1.0f);
            Stream& s = streams[kVoices - kOnEmitters + e];
            s.left.store(gain * std::cos(pan * 1.5707964f));
            s.right.store(gain * std::sin(pan * 1.5707964f));
        }
    });
    running.store(false);
    mixer.join();
    for (Stream& s : streams)
        SDL_FreeAudioStream(s.stream);
}

BENCHMARK(BM_EngineVoices)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SDLAudioStreamVoices)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
