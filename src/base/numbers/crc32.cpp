#include "base/numbers/crc32.h"

#include <zlib.h>

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the eight-byte step reads little-endian words");

namespace {

// From this length on, zlib's crc32 (several words folded at once) is the faster form; below it, its
// start-up cost loses to the eight-byte loop here. Both compute the same CRC; zlib's answer is the
// complement of this file's.
constexpr int64_t kZlibFrom = 512;

constexpr CRC32Tables Build() {
    CRC32Tables t{};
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

// The running checksum continued over length bytes by zlib (whose answers are complemented).
uint32_t ZlibContinue(uint32_t crc, const unsigned char* bytes, size_t length) {
    return ~static_cast<uint32_t>(crc32_z(~crc, bytes, static_cast<z_size_t>(length)));
}

// An aligned word of the text, which may reach past its terminator into bytes of the same aligned
// word: mapped memory, but outside the text's block as the sanitizers see it.
__attribute__((no_sanitize("address", "thread"))) uint64_t AlignedWord(const unsigned char* at) {
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
}

// The high bit of every zero byte of the word, and possibly of bytes after the first zero; none when
// the word holds no zero byte.
uint64_t ZeroBytes(uint64_t word) {
    return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

} // namespace

constinit const CRC32Tables g_CRC32Tables = Build();

void CRC32_InitTable() {}

uint32_t CRC32_Buffer(const void* bytes, int64_t length) {
    return CRC32_Continue(0xFFFFFFFFu, bytes, length);
}

uint32_t CRC32_Continue(uint32_t crc, const void* bytes, int64_t length) {
    if (length <= 0) return crc;
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (length >= kZlibFrom) return ZlibContinue(crc, p, static_cast<size_t>(length));
    uint64_t word;
    for (; length >= 8; p += 8, length -= 8) {
        std::memcpy(&word, p, sizeof word);
        crc = CRC32_StepWord(crc, word, 8);
    }
    if (length == 0) return crc;
    word = 0;
    std::memcpy(&word, p, static_cast<size_t>(length));
    return CRC32_StepWord(crc, word, static_cast<int>(length));
}

uint32_t CRC32_String(const char* text) {
    return CRC32_StringLength(text, nullptr);
}

uint32_t CRC32_StringLength(const char* text, size_t* length) {
    uint32_t crc = 0xFFFFFFFFu;
    if (text == nullptr) {
        if (length != nullptr) *length = 0;
        return crc;
    }
    const auto* start = reinterpret_cast<const unsigned char*>(text);
    const auto* p = start;
    while ((reinterpret_cast<uintptr_t>(p) & 7) != 0 && *p != 0)
        crc = (crc >> 8) ^ g_CRC32Tables.table[0][(crc ^ *p++) & 0xFF];
    if ((reinterpret_cast<uintptr_t>(p) & 7) == 0) {
        for (;;) {
            const uint64_t word = AlignedWord(p);
            if (const uint64_t zeros = ZeroBytes(word); zeros != 0) {
                // The bytes before the terminator, folded in one step.
                const int count = std::countr_zero(zeros) >> 3;
                if (count > 0) crc = CRC32_StepWord(crc, word, count);
                p += count;
                break;
            }
            if (p - start >= kZlibFrom) {
                // A long text: the rest goes to zlib's faster form.
                const size_t rest = std::strlen(reinterpret_cast<const char*>(p));
                crc = ZlibContinue(crc, p, rest);
                p += rest;
                break;
            }
            crc = CRC32_StepWord(crc, word, 8);
            p += 8;
        }
    }
    if (length != nullptr) *length = static_cast<size_t>(p - start);
    return crc;
}
