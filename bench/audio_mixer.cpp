// The mixer under a full scene: 128 looping voices (mono and stereo; 8-bit, 16-bit and float; 22.05 to
// 48 kHz; pitch 0.5 to 2), half placed around the listener on the main bus and half on emitters
// routed to a bus with Reverb1 and LPF2, rendered offline at 48 kHz in blocks of 1600 frames (the
// null device's block) into 16-bit stereo. "core_pct" is the share of one core that real-time playback
// would take (wall time per block over the block's 33.3 ms, measured over the benchmark's loop).
//
// Peers, on the same voices and block: each voice through its own SDL_AudioStream converted and
// resampled to 48 kHz float stereo (pitch folded into its source rate), panned and summed; and a
// naive mixer that reads every sample through a format switch and interpolates with a double
// position. Neither has buses or effects, so the engine is also measured with its bus effects off.
#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/device/al.h"
#include "audio/device/alc_device_offline.h"
#include "audio/effects/effect_struct.h"
#include "audio/emitter.h"
#include "base/time/timing.h"
#include "runtime/registries/code_variable.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kVoices = 128;
constexpr int kRate = 48000;
constexpr int kBlock = 1600;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

struct VoiceFormat {
    int32_t format;
    int channels;
    int bytes;
    SDL_AudioFormat sdl;
};

constexpr VoiceFormat kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1, AUDIO_U8},
    {AL_FORMAT_MONO16, 1, 2, AUDIO_S16SYS},
    {AL_FORMAT_MONO_FLOAT32, 1, 4, AUDIO_F32SYS},
    {AL_FORMAT_STEREO8, 2, 1, AUDIO_U8},
    {AL_FORMAT_STEREO16, 2, 2, AUDIO_S16SYS},
    {AL_FORMAT_STEREO_FLOAT32, 2, 4, AUDIO_F32SYS},
};
constexpr int kRates[] = {22050, 32000, 44100, 48000};

// One voice of the scene: two seconds of noisy tone in its format, its rate, pitch, placement and
// the left and right gains the peers use for it.
struct Voice {
    VoiceFormat format;
    int rate;
    float pitch;
    float position[3];
    bool onBus;
    std::vector<uint8_t> data;
    int frames;
    float gainLeft;
    float gainRight;
};

std::vector<Voice> MakeVoices() {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    std::vector<Voice> voices;
    for (int v = 0; v < kVoices; ++v) {
        Voice voice{};
        voice.format = kFormats[v % 6];
        voice.rate = kRates[(v / 6) % 4];
        voice.pitch = 0.5f + 1.5f * static_cast<float>(v) / (kVoices - 1);
        const float angle = static_cast<float>(v) * 0.7f;
        voice.position[0] = 10.0f * std::sin(angle);
        voice.position[2] = -10.0f * std::cos(angle);
        voice.onBus = v % 2 == 1;
        voice.frames = voice.rate * 2;
        const int samples = voice.frames * voice.format.channels;
        voice.data.resize(static_cast<size_t>(samples * voice.format.bytes));
        for (int i = 0; i < samples; ++i) {
            const float x = 0.5f * std::sin(static_cast<float>(i) * 0.05f * (1 + v % 7)) + noise(random);
            uint8_t* at = voice.data.data() + static_cast<size_t>(i) * voice.format.bytes;
            if (voice.format.bytes == 1) {
                *at = static_cast<uint8_t>(128 + x * 127);
            } else if (voice.format.bytes == 2) {
                const auto s = static_cast<int16_t>(x * 32767);
                std::memcpy(at, &s, 2);
            } else {
                std::memcpy(at, &x, 4);
            }
        }
        const float pan = 0.5f + 0.5f * std::sin(angle);
        voice.gainLeft = std::cos(pan * 1.5707964f) * 0.1f;
        voice.gainRight = std::sin(pan * 1.5707964f) * 0.1f;
        voices.push_back(std::move(voice));
    }
    return voices;
}

const std::vector<Voice>& Voices() {
    static const std::vector<Voice> voices = MakeVoices();
    return voices;
}

// The engine's scene: device, context, registry, the reverb bus and its emitter, 128 sources.
class EngineScene {
  public:
    explicit EngineScene(bool effects) {
        Timing_Init();
        Code_Variable_InitTables(0, 0);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        registry = new AudioBusManager();
        bus = registry->CreateBus();
        registry->SetEmitterBus(&emitter, bus);
        if (effects) {
            bus->SetEffect(0, AudioEffectStruct_Create(AUDIO_EFFECT_REVERB1, nullptr));
            bus->SetEffect(1, AudioEffectStruct_Create(AUDIO_EFFECT_LPF2, nullptr));
        } else {
            bus->bypass.store(true);
        }
        for (const Voice& voice : Voices()) {
            uint32_t buffer = 0, source = 0;
            alGenBuffers(1, &buffer);
            alBufferData(buffer, voice.format.format, voice.data.data(),
                         static_cast<int32_t>(voice.data.size()), voice.rate);
            alGenSources(1, &source);
            alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
            alSourcei(source, AL_LOOPING, 1);
            alSourcef(source, AL_PITCH, voice.pitch);
            alSourcef(source, AL_GAIN, 0.1f);
            alSource3f(source, AL_POSITION, voice.position[0], voice.position[1], voice.position[2]);
            alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
            if (voice.onBus) alSourceSetBus(source, bus);
            alSourcePlay(source);
        }
    }
    ~EngineScene() {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete registry;
        Code_Variable_FreeTables();
    }
    EngineScene(const EngineScene&) = delete;
    EngineScene& operator=(const EngineScene&) = delete;

    void Render(int16_t* block) { device.Render(block, kBlock); }

  private:
    ALCdevice_offline device{AL_FORMAT_STEREO16, kRate};
    ALCcontext_struct* context = nullptr;
    AudioBusManager* registry = nullptr;
    AudioBus* bus = nullptr;
    CEmitter emitter;
};

// Times the benchmark's loop: the share of one core that real-time playback of its blocks takes.
class CoreShare {
  public:
    explicit CoreShare(benchmark::State& state) : m_state(state), m_start(std::chrono::steady_clock::now()) {}
    ~CoreShare() {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - m_start;
        const double played = static_cast<double>(m_state.iterations()) * kBlockSeconds;
        m_state.counters["core_pct"] = played > 0 ? 100.0 * spent.count() / played : 0.0;
        m_state.SetItemsProcessed(m_state.iterations() * kBlock);
    }
    CoreShare(const CoreShare&) = delete;
    CoreShare& operator=(const CoreShare&) = delete;

  private:
    benchmark::State& m_state;
    std::chrono::steady_clock::time_point m_start;
};

void ConvertToS16(const std::vector<float>& mix, int16_t* out) {
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f));
}

void BM_EngineMix(benchmark::State& state) {
    EngineScene scene(state.range(0) != 0);
    std::vector<int16_t> block(kBlock * 2);
    CoreShare share(state);
    for (auto _ : state) {
        scene.Render(block.data());
        benchmark::DoNotOptimize(block.data());
    }
}

// Each voice through its own SDL_AudioStream to 48 kHz float stereo, fed from its looping data.
void BM_SDLAudioStreamMix(benchmark::State& state) {
    struct Stream {
        SDL_AudioStream* stream;
        const Voice* voice;
        int cursor;
    };
    std::vector<Stream> streams;
    for (const Voice& voice : Voices()) {
        const int sourceRate = static_cast<int>(std::lround(voice.rate * voice.pitch));
        SDL_AudioStream* stream = SDL_NewAudioStream(
            voice.format.sdl, static_cast<Uint8>(voice.format.channels), sourceRate, AUDIO_F32SYS, 2, kRate);
        if (stream == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        streams.push_back({stream, &voice, 0});
    }
    std::vector<float> mix(kBlock * 2), part(kBlock * 2);
    std::vector<int16_t> block(kBlock * 2);
    constexpr int kChunk = 512;
    const int wanted = kBlock * 2 * static_cast<int>(sizeof(float));
    {
        CoreShare share(state);
        for (auto _ : state) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (Stream& s : streams) {
                const Voice& voice = *s.voice;
                const int frameBytes = voice.format.channels * voice.format.bytes;
                while (SDL_AudioStreamAvailable(s.stream) < wanted) {
                    const int frames = std::min(kChunk, voice.frames - s.cursor);
                    SDL_AudioStreamPut(s.stream,
                                       voice.data.data() + static_cast<size_t>(s.cursor) * frameBytes,
                                       frames * frameBytes);
                    s.cursor = (s.cursor + frames) % voice.frames;
                }
                SDL_AudioStreamGet(s.stream, part.data(), wanted);
                for (int i = 0; i < kBlock; ++i) {
                    mix[2 * i] += voice.gainLeft * part[2 * i];
                    mix[2 * i + 1] += voice.gainRight * part[2 * i + 1];
                }
            }
            ConvertToS16(mix, block.data());
            benchmark::DoNotOptimize(block.data());
        }
    }
    for (Stream& s : streams)
        SDL_FreeAudioStream(s.stream);
}

// A sample of the voice as float, through a switch on its format.
float ReadSample(const Voice& voice, int frame, int channel) {
    const int index = frame * voice.format.channels + channel;
    const uint8_t* at = voice.data.data() + static_cast<size_t>(index) * voice.format.bytes;
    switch (voice.format.bytes) {
    case 1:
        return (static_cast<float>(*at) - 128.0f) / 128.0f;
    case 2: {
        int16_t s;
        std::memcpy(&s, at, 2);
        return static_cast<float>(s) / 32768.0f;
    }
    default: {
        float f;
        std::memcpy(&f, at, 4);
        return f;
    }
    }
}

void BM_NaiveLoopMix(benchmark::State& state) {
    const std::vector<Voice>& voices = Voices();
    std::vector<double> positions(voices.size(), 0.0);
    std::vector<float> mix(kBlock * 2);
    std::vector<int16_t> block(kBlock * 2);
    CoreShare share(state);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (size_t v = 0; v < voices.size(); ++v) {
            const Voice& voice = voices[v];
            const double ratio = voice.rate * static_cast<double>(voice.pitch) / kRate;
            double& position = positions[v];
            for (int i = 0; i < kBlock; ++i) {
                const int frame = static_cast<int>(position);
                const int next = (frame + 1) % voice.frames;
                const float t = static_cast<float>(position - frame);
                const int last = voice.format.channels - 1;
                const float left = ReadSample(voice, frame, 0) * (1 - t) + ReadSample(voice, next, 0) * t;
                const float right =
                    ReadSample(voice, frame, last) * (1 - t) + ReadSample(voice, next, last) * t;
                mix[2 * i] += voice.gainLeft * left;
                mix[2 * i + 1] += voice.gainRight * right;
                position = std::fmod(position + ratio, voice.frames);
            }
        }
        ConvertToS16(mix, block.data());
        benchmark::DoNotOptimize(block.data());
    }
}

BENCHMARK(BM_EngineMix)->ArgName("effects")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SDLAudioStreamMix)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NaiveLoopMix)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
