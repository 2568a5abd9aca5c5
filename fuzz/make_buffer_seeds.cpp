// Writes the seed files of the buffers' fuzz target into the folder given as the argument: header bytes
// for each kind followed by a zlib stream, base64 text, plain bytes, and a bomb: a zlib stream of 250
// bytes that inflates a thousand times over, to 256 KB. (Inflating grows its block by a fixed step: a
// larger bomb spends most of its time copying the block it grows.)
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    if (std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

std::vector<uint8_t> Header(uint8_t kind, uint8_t alignment, uint16_t bufferSize, int16_t fileOffset,
                            int16_t size, int16_t bufferOffset) {
    std::vector<uint8_t> header = {kind, alignment};
    for (int16_t word : {static_cast<int16_t>(bufferSize), fileOffset, size, bufferOffset}) {
        header.push_back(static_cast<uint8_t>(word));
        header.push_back(static_cast<uint8_t>(word >> 8));
    }
    return header;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::string text = "The buffer holds some text, numbers 1234567890 and more text. ";
    std::vector<uint8_t> packed(compressBound(text.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size());
    packed.resize(packedSize);
    for (uint8_t kind = 0; kind < 5; ++kind) {
        std::vector<uint8_t> seed = Header(kind, kind, 24, 2, 40, static_cast<int16_t>(kind * 5 - 3));
        seed.insert(seed.end(), packed.begin(), packed.end());
        Save(folder, "zlib" + std::to_string(kind), seed);
    }
    const std::string base64 = "VGhlIGJ1ZmZlciBob2xkcyBzb21lIHRleHQ=";
    Save(folder, "base64", std::vector<uint8_t>(base64.begin(), base64.end()));
    std::vector<uint8_t> plain = Header(2, 3, 7, -5, -1, 5);
    for (int i = 0; i < 64; ++i)
        plain.push_back(static_cast<uint8_t>(i * 37));
    Save(folder, "plain", plain);
    // Zeros inflate at deflate's highest ratio.
    const std::vector<uint8_t> zeros(256u << 10);
    std::vector<uint8_t> bomb = Header(1, 0, 16, 0, -1, 0);
    std::vector<uint8_t> deflated(compressBound(zeros.size()));
    uLongf deflatedSize = deflated.size();
    compress2(deflated.data(), &deflatedSize, zeros.data(), zeros.size(), Z_BEST_COMPRESSION);
    bomb.insert(bomb.end(), deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(deflatedSize));
    Save(folder, "zlib-bomb", bomb);
    return 0;
}
