/*
 * Checks MD5 and SHA-1 against published vectors, against the system's md5sum and sha1sum, and
 * against themselves with the input cut into pieces. Two helpers run a whole init, update and
 * final sequence over a list of pieces and return lowercase hex, so one piece and many pieces can
 * be compared directly. Further tests cover the state of a finished SHA-1 context and the
 * agreement of the two SHA-1 block routines. The comparison with the tools needs a shell and a
 * writable temporary directory.
 */
#include "builtins/digests/md5.h"
#include "builtins/digests/sha1.h"
#include "builtins/digests/sha1_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string Md5Hex(const std::vector<std::string>& pieces) {
    MD5Context context;
    MD5_Init(&context);
    for (const std::string& piece : pieces)
        MD5_Update(&context, piece.data(), static_cast<uint32_t>(piece.size()));
    MD5_Final(&context);
    // 32 hex digits and a NUL. Each snprintf writes two digits and a NUL, which the next one
    // overwrites.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    return text;
}

std::string Sha1Hex(const std::vector<std::string>& pieces) {
    SHA1Context context;
    SHA1_Init(&context);
    for (const std::string& piece : pieces)
        SHA1_Update(&context, piece.data(), static_cast<uint32_t>(piece.size()));
    EXPECT_EQ(SHA1_Final(&context), 1);
    char text[41];
    // The hash is five 32-bit words. Printing them as numbers gives the usual big-endian digest
    // text on any byte order; the leading zeros matter, so the width is fixed at 8.
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", context.hash[i]);
    return text;
}

// The first word that the program prints for the file.
std::string Tool(const char* program, const std::filesystem::path& file) {
    // The quotes keep a path with spaces as one argument.
    const std::string command = std::string(program) + " '" + file.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!read) return "";
    std::string text = line;
    // The tools print the digest, then spaces and the file name, so the text is cut at the first
    // space.
    return text.substr(0, text.find(' '));
}

} // namespace

TEST(Digests, RfcVectors) {
    const struct {
        std::string message;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
         "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Hex({c.message}), c.md5) << c.message;
        EXPECT_EQ(Sha1Hex({c.message}), c.sha1) << c.message;
    }
    // RFC 3174's third test: a million 'a's, here in uneven pieces.
    std::vector<std::string> million;
    // The steps run 1, 4, 13, 40, 121 and so on, between 1 and 977, so the cuts fall at many
    // places within the 64-byte blocks. The min trims the last piece to make the total exactly
    // 1000000.
    for (size_t done = 0, step = 1; done < 1000000; done += step, step = step * 3 % 977 + 1)
        million.push_back(std::string(std::min(step, 1000000 - done), 'a'));
    EXPECT_EQ(Sha1Hex(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Md5Hex(million), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Digests, AgreeWithTheSystemToolsOnRandomInputsSplitAnywhere) {
    // The process id in the name keeps test processes running at the same time off each other's
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("hc_digest_" + std::to_string(::getpid()));
    std::mt19937 random(20240611);
    // Sizes around the padding limits. A 64-byte block must also hold one marker byte and an
    // 8-byte length, so 55 bytes still fit in one block and 56 need a second; 119 and 120 do the
    // same for two.
    std::vector<size_t> sizes = {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1 << 20};
    for (int i = 0; i < 6; ++i)
        sizes.push_back(random() % (1 << 20));
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        {
            // The inner scope closes the stream, which flushes it before the tools read the file.
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::vector<std::string> pieces;
        for (size_t at = 0; at < size;) {
            // The piece may be empty, so updates of 0 bytes are mixed in as well.
            const size_t take = std::min<size_t>(size - at, random() % 200);
            pieces.push_back(bytes.substr(at, take));
            at += take;
        }
        EXPECT_EQ(Md5Hex({bytes}), Tool("md5sum", file)) << size;
        EXPECT_EQ(Sha1Hex({bytes}), Tool("sha1sum", file)) << size;
        EXPECT_EQ(Md5Hex(pieces), Md5Hex({bytes})) << size;
        EXPECT_EQ(Sha1Hex(pieces), Sha1Hex({bytes})) << size;
    }
    std::filesystem::remove(file);
}

TEST(Digests, Sha1ContextIsSpentByItsFinish) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, "abc", 3);
    ASSERT_EQ(SHA1_Final(&context), 1);
    const uint32_t first = context.hash[0];
    EXPECT_EQ(SHA1_Final(&context), 1); // finished: unchanged
    EXPECT_EQ(context.hash[0], first);
    SHA1_Update(&context, "", 0); // a count of 0 does nothing
    EXPECT_EQ(context.corrupted, 0);
    // Adding data after the finish marks the context as corrupted, and from then on the finish
    // answers 0 instead of 1. Reusing the context takes a new SHA1_Init.
    SHA1_Update(&context, "d", 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(SHA1_Final(&context), 0);
}

TEST(SHA1, TheInstructionPathAndThePortablePathAgreeOnEveryRunOfBlocks) {
    std::mt19937 random(7);
    std::vector<uint8_t> blocks(64 * 9);
    for (int trial = 0; trial < 50; ++trial) {
        for (uint8_t& byte : blocks)
            byte = static_cast<uint8_t>(random());
        // Runs of 1 to 9 blocks, so a routine that handles several blocks at a time also meets the
        // leftovers.
        const size_t count = 1 + trial % 9;
        // The standard start values with a random fifth word, so that the incoming state varies
        // between trials too.
        uint32_t fast[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, static_cast<uint32_t>(random())};
        uint32_t portable[5];
        // Copied before either call, as both update the state in place.
        std::copy(fast, fast + 5, portable);
        SHA1_ProcessBlocks(fast, blocks.data(), count);
        SHA1_ProcessBlocksPortable(portable, blocks.data(), count);
        EXPECT_TRUE(std::equal(fast, fast + 5, portable)) << trial;
    }
}
