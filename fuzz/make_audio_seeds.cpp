// Seeds of the audio fuzz target: Ogg files that oggenc makes from generated PCM (mono and stereo,
// two rates, one short enough to loop inside a buffer), each behind a 0 byte, and audio group files
// from the data file writer holding a WAV and those Oggs, each behind a 1 byte. Then bombs: twenty
// seconds of stereo silence, 3.5 MB of samples in under 2 KB, and the same stream whose last page claims
// a tenth of a second, as a sound and inside a group file.
#include "datawin/audio_chunks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// An Ogg of a sine, or of silence at the lowest quality.
std::vector<uint8_t> Ogg(const std::string& folder, int channels, int rate, int frames, bool silent = false) {
    const std::string raw = folder + "/seed.raw", ogg = folder + "/seed.ogg";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < frames * channels; ++i) {
            const auto v = static_cast<int16_t>(silent ? 0 : 8000.0 * std::sin(i * 0.03));
            out.write(reinterpret_cast<const char*>(&v), 2);
        }
    }
    const std::string command = "oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " +
                                std::to_string(rate) + (silent ? " -q -1" : "") + " -o " + ogg + " " + raw;
    if (std::system(command.c_str()) != 0) std::exit(1);
    std::ifstream in(ogg, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    std::remove(ogg.c_str());
    return bytes;
}

// The Ogg pages' checksum: CRC-32 of polynomial 0x04c11db7, from 0, bits taken high first.
uint32_t PageChecksum(const uint8_t* page, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The stream with the granule position of its last page set to `samples`, its checksum made again.
std::vector<uint8_t> ClaimingSamples(std::vector<uint8_t> ogg, uint64_t samples) {
    size_t last = 0;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        last = at;
        const size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += ogg[at + 27 + i];
        at += 27 + segments + body;
    }
    const size_t segments = ogg[last + 26];
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        size += ogg[last + 27 + i];
    for (int i = 0; i < 8; ++i)
        ogg[last + 6 + i] = static_cast<uint8_t>(samples >> (8 * i));
    for (int i = 0; i < 4; ++i)
        ogg[last + 22 + i] = 0;
    const uint32_t crc = PageChecksum(ogg.data() + last, size);
    for (int i = 0; i < 4; ++i)
        ogg[last + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return ogg;
}

void Save(const std::string& path, uint8_t mode, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::vector<std::vector<uint8_t>> oggs = {Ogg(folder, 1, 22050, 3000), Ogg(folder, 2, 44100, 6000),
                                                    Ogg(folder, 1, 44100, 1200)};
    for (size_t i = 0; i < oggs.size(); ++i)
        Save(folder + "/ogg" + std::to_string(i), 0, oggs[i]);
    const std::vector<uint8_t> wav = DataWin_MakeWav(1, 44100, 16, std::vector<uint8_t>(400, 7));
    Save(folder + "/group0", 1, DataWin_MakeAudioGroupFile({wav, oggs[0], oggs[2]}));
    Save(folder + "/group1", 1, DataWin_MakeAudioGroupFile({wav}));
    const std::vector<uint8_t> silence = Ogg(folder, 2, 44100, 20 * 44100, true);
    const std::vector<uint8_t> claiming = ClaimingSamples(silence, 4410);
    Save(folder + "/ogg-bomb", 0, silence);
    Save(folder + "/ogg-bomb-claiming-less", 0, claiming);
    Save(folder + "/group-bomb", 1, DataWin_MakeAudioGroupFile({silence, claiming}));
    return 0;
}
