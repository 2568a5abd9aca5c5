/*
 * Keeps an appendable text in malloc storage: formatting goes through a fixed stack area, then the
 * result is copied behind the bytes in use, growing the storage first when it and its terminator
 * do not fit.
 */
#include "base/text/text_buffer.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TextBuffer_Grow(TextBuffer* buffer, size_t extra) {
    constexpr size_t kLargest = SIZE_MAX / 3;
    const size_t base = buffer->capacity != 0 ? buffer->capacity : extra;
    // Both limits keep the products with 3 below from wrapping. Checking the capacity first also
    // keeps the subtraction from wrapping, as length never exceeds capacity.
    if (base > kLargest || extra > kLargest - buffer->length) return false;
    size_t capacity = base * 3 / 2;
    const size_t needed = (buffer->length + extra) * 3 / 2;
    if (capacity < needed) capacity = needed;
    if (capacity == 0) return true;
    auto* text = static_cast<char*>(std::malloc(capacity));
    if (text == nullptr) return false;
    if (buffer->text != nullptr) std::memcpy(text, buffer->text, buffer->capacity);
    std::free(buffer->text);
    buffer->text = text;
    buffer->capacity = capacity;
    return true;
}

size_t TextBuffer_Printf(TextBuffer* buffer, const char* format, ...) {
    char scratch[4096];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (written < 0) return 0;
    // vsnprintf reports the untruncated length, so output of 4,096 bytes or more is cut to the
    // 4,095 that scratch holds.
    const size_t length =
        static_cast<size_t>(written) < sizeof scratch ? static_cast<size_t>(written) : sizeof scratch - 1;
    if (buffer->length + length + 1 > buffer->capacity && !TextBuffer_Grow(buffer, length + 1)) return 0;
    std::memcpy(buffer->text + buffer->length, scratch, length);
    buffer->length += length;
    buffer->text[buffer->length] = 0;
    return length;
}

void TextBuffer_Free(TextBuffer* buffer) {
    std::free(buffer->text);
    *buffer = TextBuffer{};
}
