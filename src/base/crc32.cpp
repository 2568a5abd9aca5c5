#include "base/crc32.h"

#include <zlib.h>

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the eight-byte step reads little-endian words");

namespace {

// From this length on, zlib's crc32 (several words folded at once) is the faster form; below it, its
// start-up cost loses to the eight-byte loop here. Both compute the same CRC; zlib's answer is the
// complement of this file's.
constexpr int64_t kZlibFrom = 512;

// table[0] is the standard byte table; table[k][b] is the CRC of byte b followed by k zero bytes,
// which lets the main loop fold eight input bytes per step with the same result as the byte loop.
struct Tables {
    uint32_t table[8][256];
};

Tables Build() {
    Tables t;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        t.table[0][i] = crc;
    }
    for (int k = 1; k < 8; ++k) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t prev = t.table[k - 1][i];
            t.table[k][i] = (prev >> 8) ^ t.table[0][prev & 0xFF];
        }
    }
    return t;
}

const Tables& GetTables() {
    static const Tables tables = Build();
    return tables;
}

} // namespace

void CRC32_InitTable() {
    GetTables();
}

uint32_t CRC32_Buffer(const void* bytes, int64_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    if (length <= 0) return crc;
    if (length >= kZlibFrom)
        return ~static_cast<uint32_t>(
            crc32_z(0, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(length)));
    const auto& t = GetTables().table;
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (length >= 8) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t CRC32_String(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return CRC32_Buffer(text, static_cast<int64_t>(std::strlen(text)));
}
