/*
 * Enlarges a text buffer by allocating a new block, copying the old one and only then freeing it,
 * so a failed allocation loses nothing.
 */
#include "base/text_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

bool TextBuffer_Grow(TextBuffer* buffer, size_t extra) {
    constexpr size_t kLargest = SIZE_MAX / 3;
    const size_t base = buffer->capacity != 0 ? buffer->capacity : extra;
    if (base > kLargest || extra > kLargest - buffer->length) return false;
    size_t capacity = base * 3 / 2;
    const size_t needed = (buffer->length + extra) * 3 / 2;
    // With capacity 100, length 90 and extra 50, half again gives 150, but needed is 210 and wins.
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
