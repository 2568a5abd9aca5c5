#include "base/text/js_utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kInvalid = 0x110000;

// Decodes bytes from a heap block of exactly their size, with no terminator after them, so that a
// read past the end is a read outside the block (and AddressSanitizer stops the test there).
std::vector<uint32_t> DecodeExact(const std::string& bytes) {
    const size_t size = bytes.size();
    std::unique_ptr<unsigned char, decltype(&std::free)> block(
        static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size)), &std::free);
    std::memcpy(block.get(), bytes.data(), size);
    const unsigned char* at = block.get();
    const unsigned char* end = at + size;
    std::vector<uint32_t> codes;
    for (;;) {
        int length = -1;
        const uint32_t code = JS_DecodeUtf8(at, end, &length);
        if (length == 0) {
            EXPECT_EQ(code, 0u);
            break;
        }
        EXPECT_GE(length, 1);
        EXPECT_LE(length, end - at);
        if (length < 1 || length > end - at) break;
        codes.push_back(code);
        at += length;
    }
    EXPECT_EQ(at, end);
    return codes;
}

TEST(JsUtf8, DecodesWithinTheBufferAndCutSequencesByteByByte) {
    const struct {
        std::string bytes;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"", {}},
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0x41, 0xE9, 0x20AC, 0x1F600}},
        // Cut short by the end of the buffer: every byte stands alone.
        {"a\xC3", {0x61, kInvalid + 0xC3}},
        {"a\xE2\x82", {0x61, kInvalid + 0xE2, kInvalid + 0x82}},
        {"\xF0\x9F\x98", {kInvalid + 0xF0, kInvalid + 0x9F, kInvalid + 0x98}},
        {"\xF4\x8F\xBF", {kInvalid + 0xF4, kInvalid + 0x8F, kInvalid + 0xBF}},
        // Ill-formed although complete: overlong, surrogate, above U+10FFFF, broken continuation.
        {"\xC0\x80", {kInvalid + 0xC0, kInvalid + 0x80}},
        {"\xED\xA0\x80", {kInvalid + 0xED, kInvalid + 0xA0, kInvalid + 0x80}},
        {"\xF4\x90\x80\x80", {kInvalid + 0xF4, kInvalid + 0x90, kInvalid + 0x80, kInvalid + 0x80}},
        {"\xE2\x28\xA1", {kInvalid + 0xE2, 0x28, kInvalid + 0xA1}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeExact(c.bytes), c.codes) << testing::PrintToString(c.bytes);
}

} // namespace
