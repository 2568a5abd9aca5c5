/*
 * Decodes strictly in two steps: FormOf turns the lead byte into a length, its payload bits and
 * the allowed second byte, then JS_DecodeUtf8 checks the bytes against that and joins them.
 */
#include "base/text/js_utf8.h"

namespace {

// The byte-count, lead payload and the range of the first continuation byte of each lead, so that
// overlong forms, surrogates and code points above U+10FFFF never decode.
struct LeadForm {
    int count;
    uint32_t payload;
    unsigned char low;
    unsigned char high;
};

bool FormOf(unsigned char lead, LeadForm* form) {
    // C0 and C1 could only begin overlong forms, so they fall through to false. ED must be tested
    // before the E1..EF range that contains it.
    if (lead >= 0xC2 && lead <= 0xDF)
        *form = {2, lead & 0x1Fu, 0x80, 0xBF};
    else if (lead == 0xE0)
        *form = {3, 0, 0xA0, 0xBF};
    else if (lead == 0xED)
        *form = {3, 0x0D, 0x80, 0x9F};
    else if (lead >= 0xE1 && lead <= 0xEF)
        *form = {3, lead & 0x0Fu, 0x80, 0xBF};
    else if (lead == 0xF0)
        *form = {4, 0, 0x90, 0xBF};
    else if (lead >= 0xF1 && lead <= 0xF3)
        *form = {4, lead & 0x07u, 0x80, 0xBF};
    else if (lead == 0xF4)
        *form = {4, 4, 0x80, 0x8F};
    else
        return false;
    return true;
}

} // namespace

uint32_t JS_DecodeUtf8(const unsigned char* text, const unsigned char* end, int* length) {
    if (text >= end) {
        *length = 0;
        return 0;
    }
    const unsigned char lead = text[0];
    *length = 1;
    if (lead < 0x80) return lead;
    const uint32_t invalid = 0x110000u + lead;
    LeadForm form;
    // The length test must precede the read of text[1], which could otherwise lie at end.
    if (!FormOf(lead, &form) || end - text < form.count) return invalid;
    if (text[1] < form.low || text[1] > form.high) return invalid;
    uint32_t code = form.payload;
    for (int i = 1; i < form.count; ++i) {
        // A failure here leaves the length at 1, so the next call resumes at the second byte.
        if ((text[i] & 0xC0) != 0x80) return invalid;
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    *length = form.count;
    return code;
}
