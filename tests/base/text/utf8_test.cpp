#include "base/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text in a heap block of exactly its length plus the NUL, so that any read past the NUL is a
// read outside the block (AddressSanitizer stops the test there).
struct ExactText {
    explicit ExactText(const std::string& text)
        : block(static_cast<char*>(std::malloc(text.size() + 1)), &std::free) {
        std::memcpy(block.get(), text.c_str(), text.size() + 1);
    }
    const char* get() const { return block.get(); }
    std::unique_ptr<char, decltype(&std::free)> block;
};

std::vector<uint32_t> DecodeAll(const std::string& text) {
    ExactText exact(text);
    const char* cursor = exact.get();
    const char* end = exact.get() + text.size();
    std::vector<uint32_t> codes;
    while (*cursor != 0) {
        codes.push_back(UTF8_DecodeChar(&cursor));
        EXPECT_LE(cursor, end);
    }
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(UTF8_DecodeChar(&cursor), 0u); // at the NUL: 0, and the cursor stays
    EXPECT_EQ(cursor, end);
    return codes;
}

std::string Encode(uint32_t c) {
    char buffer[8] = {};
    char* cursor = buffer;
    UTF8_EncodeChar(&cursor, c);
    return std::string(buffer, cursor);
}

} // namespace

TEST(Utf8, DecodesByTheLeadByteRuleWithoutValidating) {
    const struct {
        std::string text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0x41, 0xE9, 0x20AC, 0x1F600}},
        {"\xC1\x81", {0x41}},             // over-long form accepted
        {"\xED\xA0\x80", {0xD800}},       // surrogate as computed
        {"\x80\x41", {0x01}},             // stray continuation starts a 2-byte character
        {"\xA0\x41\x42", {0x0042}},       // 0xA0..0xBF start 3-byte characters
        {"\xF8\x80\x80", {0x8000}},       // 0xF8..0xFF too
        {"\xC3\xFF", {0xFF}},             // following bytes give their low six bits
        {"\xF4\x90\x80\x80", {0x110000}}, // above U+10FFFF as computed
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAll(c.text), c.codes) << testing::PrintToString(c.text);
}

TEST(Utf8, TruncatedSequencesStopOnTheNul) {
    const struct {
        std::string text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"\xC3", {0xC0}},
        {"a\xE2\x82", {0x61, 0x2080}},
        {"\xF0\x9F", {0x1F000}},
        {"\xF0", {0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeAll(c.text), c.codes) << testing::PrintToString(c.text);
        ExactText exact(c.text);
        const char* last = exact.get() + (c.text[0] == 'a' ? 1 : 0);
        EXPECT_EQ(UTF8_CodePointAt(last), c.codes.back());
    }
    // Comparisons and searches over cut text never read past it either.
    ExactText a("x\xE2"), b("x\xE2\x82");
    EXPECT_NE(UTF8_CompareN(a.get(), b.get(), 5), 0);
    EXPECT_NE(UTF8_CompareNoCase(a.get(), b.get()), 0);
    EXPECT_EQ(UTF8_FindLastOf(a.get(), '/', '\\'), nullptr);
    EXPECT_EQ(UTF8_Length(b.get()), 2);
}

TEST(Utf8, EncodesTheShortestFormAndDropsHighBits) {
    const struct {
        uint32_t c;
        std::string bytes;
    } cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x110000, "\xF4\x90\x80\x80"},
        {0x200000, "\xF0\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.c), c.bytes) << std::hex << c.c;
        if (c.c < 0x200000) {
            EXPECT_EQ(DecodeAll(c.bytes), std::vector<uint32_t>{c.c});
        }
    }
}

TEST(Utf8, LengthCountsCharacterStartsAtEveryAlignment) {
    EXPECT_EQ(UTF8_Length("a\xC3\xA9"
                          "b"),
              3);
    EXPECT_EQ(UTF8_Length("\x80"), 0);
    EXPECT_EQ(UTF8_Length("\xE0"
                          "ab"),
              3);
    EXPECT_EQ(UTF8_Length(""), 0);
    // Long texts at every start offset, each in an exact block: the word loop and both byte loops.
    std::string text;
    int32_t characters = 0;
    for (int i = 0; i < 40; ++i) {
        text += i % 3 == 0 ? "\xE2\x82\xAC" : i % 3 == 1 ? "z" : "\xC3\xA9";
        ++characters;
    }
    for (size_t start = 0; start < 9; ++start) {
        const std::string tail = text.substr(start);
        int32_t expected = 0;
        for (unsigned char byte : tail)
            expected += (byte & 0xC0) != 0x80;
        ExactText exact(tail);
        EXPECT_EQ(UTF8_Length(exact.get()), expected) << start;
    }
    EXPECT_EQ(UTF8_Length(text.c_str()), characters);
}

TEST(Utf8, Comparisons) {
    EXPECT_EQ(UTF8_CompareNoCase("", ""), 0);
    EXPECT_EQ(UTF8_CompareNoCase("Save.INI", "save.ini"), 0);
    EXPECT_GT(UTF8_CompareNoCase("a", "B"), 0); // the sign is of the raw code points
    EXPECT_LT(UTF8_CompareNoCase("abc", "abcd"), 0);
    EXPECT_GT(UTF8_CompareNoCase("abcd", "abc"), 0);

    EXPECT_EQ(UTF8_CompareN("", "", 3), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abc", 100), 0);
    EXPECT_EQ(UTF8_CompareN("abcX", "abcY", 3), 0);
    EXPECT_LT(UTF8_CompareN("abcX", "abcY", 4), 0);
    EXPECT_NE(UTF8_CompareN("Abc", "abc", 1), 0); // case-sensitive
    EXPECT_LT(UTF8_CompareN("ab", "abc", 3), 0);
}

TEST(Utf8, FindLastOfLooksAtCharacterStartsOnly) {
    const char* path = "a/b\\c/d.txt";
    EXPECT_EQ(UTF8_FindLastOf(path, '\\', '/'), path + 5);
    EXPECT_EQ(UTF8_FindLastOf(path, '.', '.'), path + 7);
    EXPECT_EQ(UTF8_FindLastOf("plain", '\\', '/'), nullptr);
    // U+00AF is C2 AF: its continuation byte has the low bits of '/' (0x2F) and is never one.
    const char* text = "x/\xC2\xAF";
    EXPECT_EQ(UTF8_FindLastOf(text, '/', '/'), text + 1);
    // A 2-byte character whose value is '/' (over-long C0 AF) decodes to '/' at its start.
    const char* overlong = "ab\xC0\xAF";
    EXPECT_EQ(UTF8_FindLastOf(overlong, '/', '/'), overlong + 2);
}
