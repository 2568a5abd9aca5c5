// Writes seed requests for fuzz_debug_queries into the folder given: one of each command over the
// fuzz target's game (a leading byte picking the command, then the request data), watches and a
// condition made with the assembler.
#include "datawin/assembler.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Seed {
    std::vector<uint8_t> bytes;
    explicit Seed(uint8_t selector) { bytes.push_back(selector); }
    template <typename T> Seed& Put(T value) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    Seed& U32(uint32_t v) { return Put(v); }
    Seed& S32(int32_t v) { return Put(v); }
    Seed& Block(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A compiled expression of the words, with one variable patch and one string.
    Seed& Expression(const std::vector<uint32_t>& words) {
        Block("watch").U32(static_cast<uint32_t>(words.size() * 4));
        for (uint32_t word : words)
            U32(word);
        U32(1).Block("score").U32(1).U32(1).U32(0);
        return U32(0).U32(1).Block("text").U32(0);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::vector<uint32_t> readScore = DataWin_Assemble("push.v self.0\n ret.v\n").words; // patched to score
    const std::vector<uint32_t> sum = DataWin_Assemble("push.d 2\n push.d 3\n add.d.d\n ret.d\n").words;
    const std::vector<Seed> seeds = {
        Seed(0).U32(2).S32(100000).S32(-1),
        Seed(1).U32(2).Put<uint64_t>(0).Put<uint64_t>(0x1000),
        Seed(2).U32(1).U32(5).Expression(readScore),
        Seed(2).U32(1).U32(6).Expression(sum),
        Seed(133).S32(0x7F), // the state while paused
        Seed(3).S32(0x0F),
        Seed(4).U32(1).Put<uint64_t>(0).S32(0),
        Seed(5).U32(3).U32(0).U32(0).S32(20).U32(1).U32(0).S32(-1).U32(5).U32(0).S32(3),
        Seed(6).S32(2).S32(0).U32(5).S32(1).U32(0),
        Seed(7).U32(2).U32(0).U32(3).U32(0).U32(1).Block("hi"),
        Seed(8).S32(1).U32(0).U32(1),
        Seed(9).Expression(readScore),
    };
    for (size_t n = 0; n < seeds.size(); ++n) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seeds[n].bytes.data()), static_cast<std::streamsize>(seeds[n].bytes.size()));
    }
    return 0;
}
