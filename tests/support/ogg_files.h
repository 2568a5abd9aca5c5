// Ogg Vorbis fixtures: files that oggenc makes from generated 16-bit PCM (kept for the whole test
// program, one per set of parameters), and the plain decode of Ogg bytes with the Vorbis file layer
// alone, which the engine's output is compared with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tremor/ivorbisfile.h>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace oggtest {

// frames of a tone with a slow sweep (distinct in every frame), channels interleaved, encoded at rate.
inline std::vector<uint8_t> MakeOgg(int channels, int rate, int frames) {
    static std::map<std::tuple<int, int, int>, std::vector<uint8_t>> made;
    const auto key = std::make_tuple(channels, rate, frames);
    if (auto found = made.find(key); found != made.end()) return found->second;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hc_ogg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string stem =
        std::to_string(channels) + "_" + std::to_string(rate) + "_" + std::to_string(frames);
    const std::filesystem::path raw = folder / (stem + ".raw");
    const std::filesystem::path ogg = folder / (stem + ".ogg");
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const double t = static_cast<double>(i) / rate;
                const auto v = static_cast<int16_t>(
                    12000.0 * std::sin(2.0 * 3.14159265358979 * (220.0 + 40.0 * c + 30.0 * t) * t));
                out.write(reinterpret_cast<const char*>(&v), 2);
            }
    }
    const std::string command = "oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " +
                                std::to_string(rate) + " --raw-endianness 0 -o '" + ogg.string() + "' '" +
                                raw.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(ogg, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    std::filesystem::remove(ogg);
    made[key] = bytes;
    return bytes;
}

struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

inline size_t Read(void* out, size_t size, size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    const size_t n = std::min(size * count, file->bytes->size() - file->at);
    std::memcpy(out, file->bytes->data() + file->at, n);
    file->at += n;
    return n;
}

inline int Seek(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(file->at)
                                              : static_cast<int64_t>(file->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(file->bytes->size())) return -1;
    file->at = static_cast<size_t>(to);
    return 0;
}

inline long Tell(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->at);
}

// Every sample of the bytes from the start (or from frame `from`), as ov_read gives them.
inline std::vector<int16_t> Decode(const std::vector<uint8_t>& bytes, int64_t from = 0) {
    MemoryFile file{&bytes};
    OggVorbis_File decoder;
    const ov_callbacks callbacks = {Read, Seek, nullptr, Tell};
    std::vector<int16_t> samples;
    if (ov_open_callbacks(&file, &decoder, nullptr, 0, callbacks) != 0) return samples;
    if (from > 0) ov_pcm_seek(&decoder, from);
    char block[4096];
    int bitstream = 0;
    for (long got; (got = ov_read(&decoder, block, sizeof block, &bitstream)) > 0;) {
        const size_t at = samples.size();
        samples.resize(at + static_cast<size_t>(got) / 2);
        std::memcpy(samples.data() + at, block, static_cast<size_t>(got));
    }
    ov_clear(&decoder);
    return samples;
}

} // namespace oggtest
