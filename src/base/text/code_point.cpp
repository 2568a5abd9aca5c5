/*
 * Splits a code point into six-bit groups behind a lead byte and joins them again, the decoder
 * moving the caller's cursor so that repeated calls walk a zero-terminated text.
 */
#include "base/text/code_point.h"

int32_t CodePoint_ToUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // For example, 0x20AC becomes E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

uint32_t CodePoint_FromUtf8(const char** text) {
    const auto* p = reinterpret_cast<const unsigned char*>(*text);
    const unsigned char lead = *p;
    // On the terminator the cursor stays put, so further calls cannot run past the end.
    if (lead != 0) ++p;
    int32_t following;
    uint32_t c;
    if (lead < 0x80) {
        following = 0;
        c = lead;
    } else if ((lead & 0xF8) == 0xF0) {
        following = 3;
        c = lead & 0x07;
    } else if (lead & 0x20) {
        following = 2;
        c = lead & 0x0F;
    } else {
        following = 1;
        c = lead & 0x1F;
    }
    for (int32_t i = 0; i < following; ++i) {
        // The shift happens even when the text has ended, which keeps the bits already read in
        // place: E2 before a NUL gives 0x2000.
        c <<= 6;
        if (*p != 0) c |= *p++ & 0x3F;
    }
    *text = reinterpret_cast<const char*>(p);
    return c;
}
