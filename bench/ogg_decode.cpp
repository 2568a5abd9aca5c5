// Ogg decoding: 60 s of stereo 44.1 kHz Vorbis (made by oggenc from a generated tone) decoded through
// a streaming channel's fill, with its alternating 16 KB halves, its position markers and the
// hand-over of each half to a device buffer, without sleeps.
//
// Peers, in the same run: a bare ov_read loop over the same bytes into one 16 KB block, and the
// reference tool "oggdec -R -o /dev/null" run as a child process on the same file. Each reports
// "frames_per_s" (decoded frames per second of wall time).
#include "audio/device/al.h"
#include "audio/device/alc_device_offline.h"
#include "audio/ogg/ogg_channel.h"
#include "audio/sound/audio_sound.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int64_t kFrames = static_cast<int64_t>(kRate) * kSeconds;

// The process id keeps runs at the same time from overwriting each other's file. Within a process
// the path stays the same, so encoder, reader, child and clean-up agree on it.
std::filesystem::path OggPath() {
    return std::filesystem::temp_directory_path() / ("hc_bench_ogg_" + std::to_string(::getpid()) + ".ogg");
}

// The first call generates, encodes and loads the file; later calls return the same vector, so
// pointers into it stay valid until exit. A failing oggenc aborts the program.
const std::vector<uint8_t>& OggBytes() {
    static const std::vector<uint8_t> bytes = [] {
        const std::filesystem::path raw = OggPath().string() + ".raw";
        {
            // The inner scope closes the stream, which flushes it, before oggenc opens the file.
            std::ofstream out(raw, std::ios::binary);
            std::vector<int16_t> frame(2);
            for (int64_t i = 0; i < kFrames; ++i) {
                const double t = static_cast<double>(i) / kRate;
                frame[0] = static_cast<int16_t>(9000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * t));
                // The right channel is a rising sweep: the phase (330 + 20t)t gives a frequency of
                // 330 + 40t, from 330 Hz at the start to 2730 Hz at 60 s.
                frame[1] =
                    static_cast<int16_t>(9000.0 * std::sin(2.0 * 3.14159265358979 * (330.0 + 20.0 * t) * t));
                out.write(reinterpret_cast<const char*>(frame.data()), 4);
            }
        }
        // The raw file has no header, so these switches must match what the loop wrote: 16 bits,
        // two channels, 44100 Hz, little-endian.
        const std::string command = "oggenc -Q -r -B 16 -C 2 -R 44100 --raw-endianness 0 -o '" +
                                    OggPath().string() + "' '" + raw.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::filesystem::remove(raw);
        // The encoded file stays on disk until exit because the oggdec run opens it by path.
        std::atexit([] { std::filesystem::remove(OggPath()); });
        std::ifstream in(OggPath(), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The library divides the total by the elapsed time, which is wall time because the benchmarks are
// registered with UseRealTime.
void Report(benchmark::State& state, int64_t frames) {
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_ChannelFill(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = OggBytes();
    ALCdevice_offline device(AL_FORMAT_STEREO16, kRate);
    ALCcontext_struct* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    cAudio_Sound sound;
    sound.compressedData = bytes.data();
    sound.compressedLength = static_cast<int32_t>(bytes.size());
    int64_t frames = 0;
    for (auto _ : state) {
        // A new channel per iteration puts opening the stream inside the timed work, as in the
        // bare loop.
        SOggChannel channel;
        if (!channel.Init(-1)) std::abort();
        channel.sound = &sound;
        if (channel.OpenMemory(nullptr) != 0) std::abort();
        const vorbis_info* info = ov_info(&channel.decoder, -1);
        channel.channels = info->channels;
        channel.rate = static_cast<int32_t>(info->rate);
        channel.total = ov_pcm_total(&channel.decoder, -1);
        for (int32_t i = 0;; ++i) {
            // The index alternates between halves 0 and 1. The result is in bytes, with 4 bytes to
            // a stereo 16-bit frame, so a full 16384-byte half counts as 4096 frames; 0 ends the
            // stream.
            const int32_t filled = channel.FillBuffer(channel.buffers[i & 1], false, nullptr);
            if (filled == 0) break;
            frames += filled / 4;
            // The device hands the older buffer back: its markers go.
            if (channel.markers.size() > 1) channel.markers.pop_front();
        }
    }
    // The context is made non-current before it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    Report(state, frames);
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// Copies no more than what is left, so at the end it returns 0, which the decoder takes as end of
// file.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
    auto* memory = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, memory->bytes->size() - memory->at);
    std::memcpy(out, memory->bytes->data() + memory->at, n);
    memory->at += n;
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* memory = static_cast<Memory*>(source);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(memory->at)
                                              : static_cast<int64_t>(memory->bytes->size());
    // The end itself is a valid position, since the decoder seeks there to learn the length; a
    // target outside the data returns -1 and leaves the position alone.
    if (base + offset < 0 || base + offset > static_cast<int64_t>(memory->bytes->size())) return -1;
    memory->at = static_cast<size_t>(base + offset);
    return 0;
}

long MemoryTell(void* source) {
    return static_cast<long>(static_cast<Memory*>(source)->at);
}

void BM_BareOvRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = OggBytes();
    std::vector<char> block(0x4000);
    int64_t frames = 0;
    for (auto _ : state) {
        Memory memory{&bytes, 0};
        OggVorbis_File decoder;
        // There is no close callback because the bytes belong to OggBytes.
        const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
        if (ov_open_callbacks(&memory, &decoder, nullptr, 0, callbacks) != 0) std::abort();
        int bitstream = 0;
        // ov_read may return less than a full block, so the loop counts what it got; 0 (end) and
        // negative values (errors) both stop it.
        for (long got;
             (got = ov_read(&decoder, block.data(), static_cast<int>(block.size()), &bitstream)) > 0;)
            frames += got / 4;
        ov_clear(&decoder);
    }
    Report(state, frames);
}

void BM_OggdecChild(benchmark::State& state) {
    // Called only so that the file exists before the timed loop starts.
    OggBytes();
    const std::string command = "oggdec -Q -R -o /dev/null '" + OggPath().string() + "'";
    int64_t frames = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) std::abort();
        // The child's output is discarded, so each successful run is credited with the generated
        // length, 44100 * 60 = 2,646,000 frames. Its time includes starting the process.
        frames += kFrames;
    }
    Report(state, frames);
}

BENCHMARK(BM_ChannelFill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// Wall time matters here above all: the decoding happens in a child, whose CPU time the
// benchmark's own CPU clock would not count.
BENCHMARK(BM_OggdecChild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
