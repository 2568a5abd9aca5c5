// CRC-32 over the reflected polynomial 0xEDB88320, starting from 0xFFFFFFFF and with no final
// inversion: the result is the bitwise complement of the common CRC-32. Used for map keys, buffers
// and network checks.
#pragma once

#include <cstddef>
#include <cstdint>

// The lookup tables are built at compile time; kept for the start-up sequence, which calls it.
void CRC32_InitTable();

// table[0] is the byte table; table[k][b] is the checksum step of byte b followed by k zero bytes, which
// lets eight bytes be folded in one step of independent lookups.
struct CRC32Tables {
    uint32_t table[8][256];
};
extern const CRC32Tables g_CRC32Tables;

// The running checksum crc continued over the first count bytes (1..8) of word, taken little-endian;
// the bytes above them are ignored.
inline uint32_t CRC32_StepWord(uint32_t crc, uint64_t word, int count) {
    const uint64_t mixed = word ^ crc;
    uint32_t next = count < 4 ? crc >> (8 * count) : 0;
    for (int i = 0; i < count; ++i)
        next ^= g_CRC32Tables.table[count - 1 - i][(mixed >> (8 * i)) & 0xFF];
    return next;
}

// The checksum of the eight bytes of a double or pointer as stored in memory: CRC32_StepWord over 8
// bytes, written out so that the eight lookups stay independent and unrolled at any optimisation level.
inline uint32_t CRC32_Word(uint64_t word) {
    const uint64_t mixed = word ^ 0xFFFFFFFFu;
    const auto& table = g_CRC32Tables.table;
    return table[7][mixed & 0xFF] ^ table[6][(mixed >> 8) & 0xFF] ^ table[5][(mixed >> 16) & 0xFF] ^
           table[4][(mixed >> 24) & 0xFF] ^ table[3][(mixed >> 32) & 0xFF] ^ table[2][(mixed >> 40) & 0xFF] ^
           table[1][(mixed >> 48) & 0xFF] ^ table[0][mixed >> 56];
}
// The checksum of length bytes; 0xFFFFFFFF for a length of 0 or below.
uint32_t CRC32_Buffer(const void* bytes, int64_t length);
// A running checksum (as CRC32_Buffer answers it) continued over length more bytes, so that the pieces
// of one byte sequence give the checksum of the whole; crc unchanged for a length of 0 or below.
uint32_t CRC32_Continue(uint32_t crc, const void* bytes, int64_t length);
// The checksum of the bytes before the terminator; 0xFFFFFFFF for a null or empty text.
uint32_t CRC32_String(const char* text);
// The same, also storing the number of those bytes in *length (when length is not null), in one pass
// over the text.
uint32_t CRC32_StringLength(const char* text, size_t* length);
