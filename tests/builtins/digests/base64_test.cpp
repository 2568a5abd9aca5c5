/*
 * Checks Base64 encoding and decoding against fixed vectors, malformed text, tight buffers and the
 * system's base64 tool. Small helpers size the output buffers in the two ways callers do: exactly
 * the predicted length without a NUL, or a roomier buffer with one. Buffers are mostly filled with
 * '#' beforehand, so a byte written past the stated size, or a missing NUL, shows up in the
 * comparison. The last test needs a Unix shell, a writable /tmp and the base64 program.
 */
#include "builtins/digests/base64.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testvalues;

namespace {

std::string Encode(const std::string& bytes) {
    // Room for the padded groups and the NUL: 4 bytes need 8 characters plus the NUL, and the
    // formula gives 12. The return below reads up to the NUL, so it relies on the encoder writing
    // one.
    std::vector<char> out(bytes.size() / 3 * 4 + 8, '#');
    Base64_Encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()),
                  out.data(), static_cast<int64_t>(out.size()));
    return out.data();
}

// The decoded bytes, into a buffer of exactly the predicted length (as the buffer decoder does).
std::string DecodeExact(const std::string& text) {
    const int64_t length = Base64_DecodedLength(text.c_str());
    // The prediction can be zero or negative, -3 for empty text, and must not reach the conversion
    // to size_t.
    if (length <= 0) return "";
    std::vector<uint8_t> out(static_cast<size_t>(length), 0);
    Base64_Decode(text.c_str(), length, out.data(), false);
    return std::string(out.begin(), out.end());
}

// The decoded text with its NUL, into a buffer sized as the decoding built-in sizes it.
std::string DecodeText(const std::string& text) {
    std::vector<uint8_t> out(3 * text.size() / 4 + 4, '#');
    Base64_Decode(text.c_str(), static_cast<int64_t>(out.size()), out.data(), true);
    return reinterpret_cast<const char*>(out.data());
}

TEST(Base64, RfcVectorsBothWays) {
    const struct {
        const char* bytes;
        const char* text;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Encode(v.bytes), v.text);
        EXPECT_EQ(DecodeText(v.text), v.bytes);
        if (*v.bytes != 0) {
            EXPECT_EQ(DecodeExact(v.text), v.bytes);
        }
    }
    // The bytes include zero, so only the length-based helper can compare them; the text helper
    // would stop at the first byte.
    const std::string all = [] {
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
        return bytes;
    }();
    EXPECT_EQ(DecodeExact(Encode(all)), all);
}

TEST(Base64, DecodingStopsQuietlyAtTheFirstCharacterItDoesNotAccept) {
    // The prediction does not follow the decoding exactly. For "YQ==YWJj" it gives 6 although
    // decoding stops at the padding after one byte. Missing padding is accepted, so "YWI" still
    // yields "ab", while a lone "Y" holds six bits, too few for a byte. The '-' and '_' of the URL
    // alphabet end the decoding.
    const struct {
        const char* text;
        std::string bytes;
        int64_t predicted;
    } cases[] = {
        {"YWJj", "abc", 3},      {"YWI", "ab", 2},  {"Y", "", 0},
        {"YQ==YWJj", "a", 6},    {"YW Jj", "a", 3}, {"YWJjZA", "abcd", 4},
        {"YWJjZA==", "abcd", 4}, {"YW-J", "a", 1},  {"YW_J", "a", 1},
        {"YW\xC3\xA9", "a", 1},  {"", "", -3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeText(c.text), c.bytes) << c.text;
        EXPECT_EQ(Base64_DecodedLength(c.text), c.predicted) << c.text;
    }
    // Bits left over in the last character are dropped unchecked: "YR" reads as "YQ".
    EXPECT_EQ(DecodeText("YR"), "a");
}

TEST(Base64, OutputStaysInsideTheBuffer) {
    // Exactly the characters: no room for the NUL, and none is written past the end.
    std::vector<char> exact(4, '#');
    Base64_Encode(reinterpret_cast<const uint8_t*>("abc"), 3, exact.data(), 4);
    // Compared by length, because the four characters leave no NUL to stop at.
    EXPECT_EQ(std::string(exact.data(), 4), "YWJj");

    // Decoding drops what does not fit; with the NUL it keeps a byte for it.
    uint8_t out[3] = {'#', '#', '#'};
    // The text decodes to "abcdef", but the stated size is 2; the third byte is a guard that must
    // keep its '#'.
    Base64_Decode("YWJjZGVm", 2, out, false);
    EXPECT_EQ(std::string(out, out + 3), "ab#");
    Base64_Decode("YWJjZGVm", 2, out, true);
    EXPECT_EQ(std::string(out, out + 3), std::string("a\0#", 3));
    Base64_Decode("YWJj", 0, out, true); // no room even for the NUL
    // Still the 'a' from the call before.
    EXPECT_EQ(out[0], 'a');
}

TEST(Base64, ATooSmallBufferIsAnErrorAndKeepsWhatFit) {
    // Six bytes, of which the encoder is told of five; the last one is a guard.
    std::vector<char> small(6, '#');
    const auto encode = [&] { Base64_Encode(reinterpret_cast<const uint8_t*>("abcd"), 4, small.data(), 5); };
    EXPECT_EQ(ErrorOf(encode),
              "base64_encode:: error too small a buffer passed in to base64_encode, encoded size "
              "8, buffer size 5\n");
    // Runs the same call again with errors muted, so that it returns and its partial output can be
    // inspected: the first five characters of "YWJjZA==", without a NUL.
    MutedErrors muted;
    std::fill(small.begin(), small.end(), '#');
    encode();
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_EQ(std::string(small.data(), 6), "YWJjZ#");
}

// The system's own base64 tool over random inputs up to 1 MB.
TEST(Base64, MatchesTheSystemToolOnRandomInputs) {
    // A fixed seed, so a failure can be repeated.
    std::mt19937 random(20240611);
    // Sizes cover each remainder modulo 3, which decides the padding: 1048575 divides evenly and
    // 1048576 leaves one byte over.
    for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{57}, size_t{1000}, size_t{65537},
                              size_t{1048575}, size_t{1048576}}) {
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        // A writable array, since mkstemp replaces the X's in place with the name it created.
        char path[] = "/tmp/base64_testXXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        std::string tool;
        // Without -w 0 the tool breaks its output into lines, which would not match.
        FILE* pipe = popen(("base64 -w 0 " + std::string(path)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char chunk[65536];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            tool.append(chunk, n);
        EXPECT_EQ(pclose(pipe), 0);
        unlink(path);
        const std::string ours = Encode(bytes);
        EXPECT_EQ(ours.size(), tool.size()) << size;
        // Compares inside EXPECT_TRUE so that a failure does not print over a megabyte of text.
        EXPECT_TRUE(ours == tool) << "size " << size;
        EXPECT_TRUE(DecodeExact(tool) == bytes) << "size " << size;
    }
}

} // namespace
