// Character walks over NUL-terminated UTF-8 text for the string built-ins, by the lead-byte rule of
// utf8.h: forward steps never pass the terminating NUL (also when it cuts a character short) and
// backward steps never go before the text's first byte (also when it starts with continuation
// bytes). Nothing is validated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace strtext {

// Bytes of the character that lead starts: 1, 2, 3 or 4.
inline int32_t LeadLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}

// The start of the next character; at the NUL, the NUL itself.
inline const char* Next(const char* p) {
    if (*p == '\0') return p;
    const int32_t n = LeadLength(static_cast<unsigned char>(*p));
    ++p;
    for (int32_t i = 1; i < n && *p != '\0'; ++i)
        ++p;
    return p;
}

// The start of the character before p (skipping continuation bytes), never before start.
inline const char* Prev(const char* start, const char* p) {
    if (p <= start) return start;
    --p;
    while (p > start && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        --p;
    return p;
}

// Walks up to n characters forward; *walked (when given) receives how many were walked before the
// NUL stopped it.
inline const char* Advance(const char* p, int64_t n, int64_t* walked = nullptr) {
    int64_t k = 0;
    for (; k < n && *p != '\0'; ++k)
        p = Next(p);
    if (walked != nullptr) *walked = k;
    return p;
}

// Walks forward from the character start p towards target, counting the characters passed in
// *count; stops at the first character start at or beyond target. Runs of eight ASCII bytes are
// passed a word at a time.
inline const char* WalkTo(const char* p, const char* target, int64_t* count) {
    while (p < target) {
        if (target - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                *count += 8;
                continue;
            }
        }
        p = Next(p);
        ++*count;
    }
    return p;
}

// The first character start at or after p where needle (m bytes, m > 0) occurs wholly before end,
// or null; *count grows by the characters passed on the way.
inline const char* FindFrom(const char* p, const char* end, const char* needle, size_t m, int64_t* count) {
    while (p < end && static_cast<size_t>(end - p) >= m) {
        const auto* q = static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), needle, m));
        if (q == nullptr) return nullptr;
        p = WalkTo(p, q, count);
        if (p == q) return p;
    }
    return nullptr;
}

// Appends the bytes from begin to end.
inline void Append(std::string& out, const char* begin, const char* end) {
    out.append(begin, static_cast<size_t>(end - begin));
}

} // namespace strtext
