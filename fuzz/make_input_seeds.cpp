// Seeds of the input fuzz target: a mapping text, a recording of a few frames of each device choice,
// a legacy frame and a saved virtual-key state, each behind its selector byte; and a bomb, a stored
// recording of 400 bytes whose compressed frames inflate to 256 KB. (Loading grows its block by a fixed
// step: a larger bomb spends most of its time copying the block it grows.)
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Write(const std::string& folder, const std::string& name, uint8_t selector, const std::vector<uint8_t>& body) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

void Put32(std::vector<uint8_t>& bytes, int32_t value) {
    uint8_t word[4];
    std::memcpy(word, &value, 4);
    bytes.insert(bytes.end(), word, word + 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::string mappings =
        "# Windows\r\n"
        "030000005e040000130b000000000000,Series,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
        "dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,"
        "rightshoulder:b5,rightstick:b9,righttrigger:a5~,rightx:a3,+righty:+a4,-righty:-a7,start:b7,x:b2,y:b3,"
        "platform:Windows,\n"
        "xinput,Other,a:b1,platform:linux,\n";
    Write(folder, "mappings", 0, std::vector<uint8_t>(mappings.begin(), mappings.end()));
    for (const int32_t flags : {1, 2, 4, 5, 7}) {
        std::vector<uint8_t> recording;
        Put32(recording, 20817);
        for (int32_t i = 0; i < 18; ++i)
            Put32(recording, i * 7919);
        Put32(recording, 0);
        Put32(recording, 3);
        Put32(recording, flags);
        recording.push_back('x');
        recording.push_back(0);
        for (int32_t v = 0; v < 3 * 1000; ++v)
            Put32(recording, v % 5);
        Write(folder, "recording" + std::to_string(flags), 1, recording);
        if (flags != 7) continue;
        recording.resize(256u << 10);
        std::vector<uint8_t> stored(compressBound(static_cast<uLong>(recording.size())));
        uLongf storedSize = stored.size();
        compress2(stored.data(), &storedSize, recording.data(), static_cast<uLong>(recording.size()),
                  Z_BEST_COMPRESSION);
        stored.resize(storedSize);
        Write(folder, "recording-bomb", 5, stored);
    }
    Write(folder, "legacy", 2, std::vector<uint8_t>(5146 + 100, 1));
    std::vector<uint8_t> keys;
    Put32(keys, 852);
    Put32(keys, 2);
    for (int32_t k = 0; k < 2; ++k) {
        keys.push_back(3);
        keys.push_back(0);
        keys.push_back(static_cast<uint8_t>(k));
        keys.push_back(0);
        for (const int32_t v : {10, 10, 60, 60, 50, 50, 0, 0, k == 0 ? 65 : 0, 1})
            Put32(keys, v);
    }
    Put32(keys, 20);
    Put32(keys, 20);
    Write(folder, "keys", 3, keys);
    return 0;
}
