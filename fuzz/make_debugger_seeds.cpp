// Writes the seed files of the debugger link's fuzz target into the folder given as the argument: runs
// of records {u16 length, even marker, command, data} for status, game data, symbol file, pick,
// breakpoints with and without conditions, batches, pause, step and resume, and one raw header.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
    std::vector<uint8_t> bytes;
    Seed& Record(uint8_t command, const std::vector<uint32_t>& words) {
        const size_t length = 2 + 4 * words.size();
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        bytes.push_back(0);
        bytes.push_back(command);
        for (uint32_t word : words)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
        return *this;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::vector<Seed> seeds(6);
    seeds[0].Record(1, {7, 3}).Record(2, {}).Record(21, {}).Record(15, {});
    // Breakpoints: {count, address low, address high, set, condition length, condition words...}.
    seeds[1].Record(9, {2, 12, 0, 1, 0, 24, 0, 1, 8, 0xC0000000, 0x12345678}).Record(9, {1, 12, 0, 0, 0});
    seeds[2].Record(19, {3, 1, 5, 0, 15, 19});
    seeds[3].Record(3, {}).Record(6, {1}).Record(4, {}).Record(14, {}).Record(20, {});
    seeds[4].Record(9, {1, 2, 0, 1, 0}).Record(1, {1});
    seeds[5].bytes = {16, 0, 1, 0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0};
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 1;
        std::fwrite(seeds[i].bytes.data(), 1, seeds[i].bytes.size(), file);
        std::fclose(file);
    }
    return 0;
}
