#include "input/keyboard_string.h"

#include "base/text/code_point.h"
#include "input/input_messages.h"
#include "input/input_state.h"

#include <cstring>

namespace {

constexpr int32_t kMaxCodePoints = IO_KEYBOARD_STRING_SIZE - 1;
// Typing restarts the string once it holds this many code points.
constexpr int32_t kTypingLimit = 1023;
constexpr uint32_t kBackspace = 8;

void AppendCodePoint(std::string& text, uint32_t c) {
    char bytes[4];
    text.append(bytes, CodePoint_ToUtf8(c, bytes));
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
        // A sequence that decodes to 0 (an overlong zero, or one cut short) is left out: stored, it would
        // end the string there and hide the rest and later typing.
        while (*text != 0 && length < kMaxCodePoints) {
            const uint32_t codePoint = CodePoint_FromUtf8(&text);
            if (codePoint != 0) g_IOState.keyboardString[length++] = codePoint;
        }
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
