/*
 * Checks a running CRC-32 and the 32-bit MurmurHash3 from several independent sides. The CRC is
 * held against fixed values, against a slow bitwise loop in this file, and against itself when the
 * input is split or measured as a string. Buffer, string, word and continued forms must all agree,
 * since they compute one function by different routes. The Murmur3 test stands apart and uses only
 * a table of inputs, seeds and results.
 */
#include "base/numbers/crc32.h"
#include "base/numbers/hash_murmur3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bit by bit, with no table: the definition the table method must match.
uint32_t ReferenceCrc(const unsigned char* p, size_t length) {
    // The register starts with all bits set and is returned as it stands, so the result is the
    // complement of the usual CRC-32. An empty input gives 0xFFFFFFFF.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        // The subtraction turns the low bit into a mask: 0 - 1 is all ones and keeps the
        // polynomial, 0 - 0 drops it. The step therefore needs no branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

TEST(CRC32, ContinuingOverPiecesGivesTheChecksumOfTheWhole) {
    std::vector<unsigned char> bytes(2000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    const uint32_t whole = CRC32_Buffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The cuts cover an empty first piece, a short one, a long one and a last piece of a single
    // byte (2000 - 1999).
    for (size_t cut : {size_t{0}, size_t{3}, size_t{600}, size_t{1999}}) {
        uint32_t crc = CRC32_Continue(0xFFFFFFFFu, bytes.data(), static_cast<int64_t>(cut));
        crc = CRC32_Continue(crc, bytes.data() + cut, static_cast<int64_t>(bytes.size() - cut));
        EXPECT_EQ(crc, whole) << cut;
    }
    // With no bytes the running value comes back unchanged, whatever it is.
    EXPECT_EQ(CRC32_Continue(1234, bytes.data(), 0), 1234u);
}

TEST(CRC32, KnownTextsHaveNoFinalInversion) {
    // Called twice on purpose: a second call must leave the table as usable as the first did.
    CRC32_InitTable();
    CRC32_InitTable();
    // For "123456789" the usual CRC-32 is 0xCBF43926, and its complement is the 0x340BC6D9
    // expected here.
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {{"", 0xFFFFFFFF},
                 {"abc", 0xCADBBE3D},
                 {"123456789", 0x340BC6D9},
                 {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6}};
    for (const auto& c : cases) {
        EXPECT_EQ(CRC32_String(c.text), c.expected) << c.text;
        EXPECT_EQ(CRC32_Buffer(c.text, static_cast<int64_t>(std::strlen(c.text))), c.expected) << c.text;
    }
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    // A negative length counts as empty and gives the start value.
    EXPECT_EQ(CRC32_Buffer("abc", -4), 0xFFFFFFFFu);
}

// Lengths run past the point where long buffers take another method (1, 8, ..., 512, ..., 1195).
TEST(CRC32, EveryLengthAndAlignmentMatchesTheBitwiseDefinition) {
    std::vector<unsigned char> data(1200);
    uint32_t x = 1;
    for (unsigned char& byte : data) {
        // A linear congruential step fills the data the same way on each run. The byte is taken
        // from bits 23 to 30 because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(x >> 23);
    }
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 1; offset + length <= data.size(); length += 7) {
            ASSERT_EQ(CRC32_Buffer(data.data() + offset, static_cast<int64_t>(length)),
                      ReferenceCrc(data.data() + offset, length))
                << "offset " << offset << " length " << length;
        }
    }
    // An eight-byte word (the bytes of a double or a pointer) in one step.
    for (size_t at = 0; at + 8 <= data.size(); at += 13) {
        uint64_t word;
        // Copying avoids a misaligned read, since steps of 13 bytes land on odd addresses too.
        std::memcpy(&word, data.data() + at, sizeof word);
        ASSERT_EQ(CRC32_Word(word), ReferenceCrc(data.data() + at, 8)) << "at " << at;
    }
}

// Texts of every length up to past the point where long texts go to zlib, at every alignment, each in a
// block of exactly its size: one pass gives the checksum of the bytes and their count.
TEST(CRC32, StringLengthMatchesTheBufferChecksumAtEveryAlignment) {
    for (size_t offset = 0; offset < 8; ++offset) {
        // Lengths go up by one to 40, then by 37 (77, 114, ... 669), which keeps the run short.
        for (size_t length = 0; length < 700; length += length < 40 ? 1 : 37) {
            std::vector<char> block(offset + length + 1, 'a');
            // The filler stays within 'a' to 'z', so the only NUL is the one written at the end.
            for (size_t i = 0; i < length; ++i)
                block[offset + i] = static_cast<char>('a' + (i * 7 + offset) % 26);
            block[offset + length] = '\0';
            // No length here reaches 12345, so a count that was not written shows up.
            size_t counted = 12345;
            ASSERT_EQ(CRC32_StringLength(block.data() + offset, &counted),
                      CRC32_Buffer(block.data() + offset, static_cast<int64_t>(length)))
                << "offset " << offset << " length " << length;
            ASSERT_EQ(counted, length);
        }
    }
    size_t counted = 1;
    EXPECT_EQ(CRC32_StringLength(nullptr, &counted), 0xFFFFFFFFu);
    EXPECT_EQ(counted, 0u);
}

TEST(Murmur3, PublishedVectors) {
    // Lengths are given apart from the bytes because four NUL bytes would measure as 0. The hash
    // works on 4-byte blocks, so lengths 3, 2 and 1 exercise the tail alone, while 13 and 43 have
    // both blocks and a tail.
    const struct {
        const char* bytes;
        size_t length;
        uint32_t seed, expected;
    } cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7},
        {"", 0, 0xFFFFFFFF, 0x81F16F39},
        {"\0\0\0\0", 4, 0, 0x2362F9DE},
        {"\xFF\xFF\xFF\xFF", 4, 0, 0x76293B50},
        {"\x21\x43\x65\x87", 4, 0, 0xF55B516B},
        {"\x21\x43\x65", 3, 0, 0x7E4A8634},
        {"\x21\x43", 2, 0, 0xA0F7B07A},
        {"\x21", 1, 0, 0x72661CF4},
        {"aaaa", 4, 0x9747B28C, 0x5A97808A},
        {"abc", 3, 0x9747B28C, 0xC84A62DD},
        {"Hello, world!", 13, 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28C, 0x2FA826CD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hash_Murmur3(c.bytes, c.length, c.seed), c.expected) << c.bytes;
}

} // namespace
