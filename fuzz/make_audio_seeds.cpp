// Seeds of the audio fuzz target: Ogg files that oggenc makes from generated PCM (mono and stereo,
// two rates, one short enough to loop inside a buffer), each behind a 0 byte, and audio group files
// from the data file writer holding a WAV and those Oggs, each behind a 1 byte.
#include "datawin/audio_chunks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Ogg(const std::string& folder, int channels, int rate, int frames) {
    const std::string raw = folder + "/seed.raw", ogg = folder + "/seed.ogg";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < frames * channels; ++i) {
            const auto v = static_cast<int16_t>(8000.0 * std::sin(i * 0.03));
            out.write(reinterpret_cast<const char*>(&v), 2);
        }
    }
    const std::string command = "oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " +
                                std::to_string(rate) + " -o " + ogg + " " + raw;
    if (std::system(command.c_str()) != 0) std::exit(1);
    std::ifstream in(ogg, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    std::remove(ogg.c_str());
    return bytes;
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
    return 0;
}
