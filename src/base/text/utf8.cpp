#include "base/text/utf8.h"

#include "base/text/code_point.h"

#include <cstring>
#include <cwctype>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// An aligned word of the text: it may reach up to seven bytes past the NUL, which lie in the same
// aligned word and so in mapped memory, but outside the text's block as the sanitizers see it.
__attribute__((no_sanitize("address", "thread"))) uint64_t AlignedWord(const unsigned char* at) {
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
}

} // namespace

void UTF8_EncodeChar(char** cursor, uint32_t c) {
    *cursor += CodePoint_ToUtf8(c, *cursor);
}

uint32_t UTF8_DecodeChar(const char** cursor) {
    return CodePoint_FromUtf8(cursor);
}

uint32_t UTF8_CodePointAt(const char* text) {
    return CodePoint_FromUtf8(&text);
}

__attribute__((no_sanitize("address", "thread"))) int32_t UTF8_Length(const char* text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    int64_t bytes = 0;
    int64_t continuations = 0;
    while ((reinterpret_cast<uintptr_t>(at) & 7) != 0) {
        if (*at == 0) return static_cast<int32_t>(bytes - continuations);
        continuations += IsContinuation(*at);
        ++bytes;
        ++at;
    }
    for (;;) {
        const uint64_t word = AlignedWord(at);
        if (((word - kOnes) & ~word & kHighs) != 0) break; // holds the NUL
        // A 1 in each byte of the form 10xxxxxx, summed by the multiply into the top byte.
        const uint64_t marks = (~word >> 6) & (word >> 7) & kOnes;
        continuations += static_cast<int64_t>((marks * kOnes) >> 56);
        bytes += 8;
        at += 8;
    }
    for (; *at != 0; ++at) {
        continuations += IsContinuation(*at);
        ++bytes;
    }
    return static_cast<int32_t>(bytes - continuations);
}

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
    if (*a == 0 && *b == 0) return 0;
    for (;;) {
        const uint32_t ca = UTF8_DecodeChar(&a);
        const uint32_t cb = UTF8_DecodeChar(&b);
        const auto la = static_cast<uint16_t>(std::towlower(static_cast<wint_t>(ca & 0xFFFF)));
        const auto lb = static_cast<uint16_t>(std::towlower(static_cast<wint_t>(cb & 0xFFFF)));
        if (la != lb) return static_cast<int32_t>(ca - cb);
        if (ca == 0 && cb == 0) return 0;
    }
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t ca = UTF8_DecodeChar(&a);
        const uint32_t cb = UTF8_DecodeChar(&b);
        if (ca != cb) return static_cast<int32_t>(ca - cb);
        if (ca == 0) return 0; // both texts ended
    }
    return 0;
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2) {
    const auto wanted1 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c1)));
    const auto wanted2 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c2)));
    for (const char* at = text + std::strlen(text); at != text;) {
        --at;
        if (IsContinuation(static_cast<unsigned char>(*at))) continue;
        const uint32_t c = UTF8_CodePointAt(at);
        if (c == wanted1 || c == wanted2) return at;
    }
    return nullptr;
}
