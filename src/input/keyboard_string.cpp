#include "input/keyboard_string.h"

#include "input/input_messages.h"
#include "input/input_state.h"

#include <cstring>

namespace {

constexpr int32_t kMaxCodePoints = IO_KEYBOARD_STRING_SIZE - 1;
// Typing restarts the string once it holds this many code points.
constexpr int32_t kTypingLimit = 1023;
constexpr uint32_t kBackspace = 8;

void AppendCodePoint(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point at *text by its lead byte (top bit clear: 1 byte; 11110: 4; else bit 5 set: 3,
// clear: 2), taking the low six bits of each following byte whatever its top bits. The cursor moves
// past the character, but never past a NUL that cuts the character short.
uint32_t DecodeCodePoint(const unsigned char** text) {
    const unsigned char* p = *text;
    const unsigned char lead = *p++;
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
        c <<= 6;
        if (*p != 0) c |= *p++ & 0x3F;
    }
    *text = p;
    return c;
}

} // namespace

std::string IO_EncodeCodePoint(uint32_t codePoint) {
    std::string text;
    AppendCodePoint(text, codePoint);
    return text;
}

std::string IO_GetKeyboardString() {
    std::string text;
    for (const uint32_t* c = g_IOState.keyboardString; *c != 0; ++c)
        AppendCodePoint(text, *c);
    return text;
}

void IO_SetKeyboardString(const char* text) {
    int32_t length = 0;
    if (text != nullptr) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p != 0 && length < kMaxCodePoints)
            g_IOState.keyboardString[length++] = DecodeCodePoint(&p);
    }
    g_IOState.keyboardString[length] = 0;
    g_IOKeyboardStringLength = length;
    std::memcpy(g_IOPending.keyboardString, g_IOState.keyboardString, sizeof g_IOPending.keyboardString);
}

void IO_OnChar(uint32_t codePoint) {
    IOPendingState& pending = g_IOPending;
    int32_t& length = g_IOKeyboardStringLength;
    pending.lastChar = codePoint;
    if (length >= kTypingLimit) {
        pending.keyboardString[0] = pending.keyboardString[length - 1];
        length = 1;
    }
    if (codePoint == kBackspace && length > 0) {
        --length;
    } else if (codePoint >= 32) {
        pending.keyboardString[length++] = codePoint;
    }
    pending.keyboardString[length] = 0;
}
