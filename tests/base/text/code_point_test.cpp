#include "base/text/code_point.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(CodePoint, EncodesTheShortestFormByValue) {
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x110000, "\xF4\x90\x80\x80"},
        {0x200000, std::string("\xF0\x80\x80\x80")}, // bit 21 is dropped
    };
    for (const auto& c : cases) {
        char out[4];
        const int32_t length = CodePoint_ToUtf8(c.codePoint, out);
        EXPECT_EQ(std::string(out, length), c.bytes) << std::hex << c.codePoint;
    }
}

// Every byte sequence decodes by its lead byte; a NUL cutting a character short is never stepped over.
TEST(CodePoint, DecodesByTheLeadByteAndStopsAtTheEnd) {
    const struct {
        const char* text;
        std::vector<uint32_t> codePoints;
    } cases[] = {
        {"a\xC3\xA9z", {'a', 0xE9, 'z'}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC1\x81", {0x41}},       // over-long, taken as it reads
        {"\xED\xA0\x80", {0xD800}}, // a surrogate
        {"\x80x", {0x38}},          // a stray continuation byte leads a 2-byte character
        {"\xF8\x80\x80", {0x8000}}, // 0xF8..0xFF lead 3-byte characters
        {"\xC3"
         "A",
         {0xC1}},                           // following bytes give their low six bits whatever they are
        {"ab\xE2\x82", {'a', 'b', 0x2080}}, // cut short: the missing bits are zero
        {"\xF0", {0}},
    };
    for (const auto& c : cases) {
        // The text ends its own block, so a read past the NUL would be caught.
        const std::vector<char> block(c.text, c.text + std::strlen(c.text) + 1);
        const char* cursor = block.data();
        std::vector<uint32_t> got;
        while (*cursor != 0)
            got.push_back(CodePoint_FromUtf8(&cursor));
        EXPECT_EQ(got, c.codePoints) << c.text;
        EXPECT_EQ(cursor, block.data() + block.size() - 1) << c.text;
    }
    const char* empty = "";
    EXPECT_EQ(CodePoint_FromUtf8(&empty), 0u);
    EXPECT_EQ(*empty, '\0');
}

} // namespace
