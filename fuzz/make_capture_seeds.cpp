// Writes the seed files of the capture fuzz target into the folder given as the argument: packets of
// the handled formats, and buffer sounds of both data types, mono and stereo.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    if (std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// Copies the value's bytes in the machine's own order, so T alone fixes the field's width: an
// int32_t rate takes four bytes, an int16_t offset two.
template <typename T> void Put(std::vector<uint8_t>& bytes, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Twelve bytes go before the samples, the first a 0 where a Sound has a 1. Samples are floats when
// bits is 32 and 16-bit otherwise, so stereo48k comes to 12 + 480 * 2 * 4 = 3852 bytes.
std::vector<uint8_t> Packet(int8_t channels, uint8_t bits, int32_t rate, int32_t frames, uint8_t flags) {
    std::vector<uint8_t> seed = {0, static_cast<uint8_t>(channels), bits};
    Put(seed, rate);
    Put(seed, frames);
    seed.push_back(flags);
    // i runs over the samples of all channels together. The 16-bit ramp passes the int16_t range
    // and wraps: at i = 338, 32786 is stored as -32750.
    for (int32_t i = 0; i < frames * channels; ++i) {
        if (bits == 32)
            Put(seed, std::sin(static_cast<float>(i) * 0.1f) * 0.8f);
        else
            Put(seed, static_cast<int16_t>(i * 97));
    }
    return seed;
}

// A header of 17 bytes, then as many payload bytes as the bytes argument says, so s16mono is 1217
// bytes long.
std::vector<uint8_t> Sound(uint8_t kind, uint8_t type, int32_t rate, int16_t offset, int16_t length,
                           int8_t channels, uint16_t bytes) {
    std::vector<uint8_t> seed = {1, kind, type};
    Put(seed, rate);
    Put(seed, offset);
    Put(seed, length);
    seed.push_back(static_cast<uint8_t>(channels));
    Put(seed, bytes);
    // The cast keeps this field at two bytes; a plain int would add four and shift all that
    // follows.
    Put(seed, static_cast<uint16_t>(2400));
    seed.push_back(0);
    for (uint16_t i = 0; i < bytes; ++i)
        seed.push_back(static_cast<uint8_t>(i * 31));
    return seed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    Save(folder, "stereo48k", Packet(2, 32, 48000, 480, 2));
    Save(folder, "mono16k", Packet(1, 32, 16000, 300, 2));
    Save(folder, "silent", Packet(1, 32, 44100, 200, 3));
    Save(folder, "short16k", Packet(1, 16, 16000, 400, 2));
    Save(folder, "short8k", Packet(1, 16, 8000, 400, 2));
    Save(folder, "s16mono", Sound(0, 4, 44100, 0, 0, 0, 1200));
    Save(folder, "s16stereo", Sound(2, 4, 22050, 4, 800, 1, 1200));
    Save(folder, "u8mono", Sound(3, 1, 8000, 10, 0, 2, 600));
    return 0;
}
