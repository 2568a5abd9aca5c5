// The growable text of the byte-code listing. Its storage comes from the system heap (malloc), not
// from the memory manager.
#pragma once

#include <cstddef>

struct TextBuffer {
    char* text = nullptr;
    size_t capacity = 0;
    size_t length = 0; // bytes in use
};

// Makes room for extra more bytes beyond length: the capacity grows by half (starting from extra
// when it is 0), or to one and a half times length + extra when that is not enough; the old
// contents move to the new storage. Answers false, leaving the buffer as it was, when memory runs
// out or the size would overflow.
[[nodiscard]] bool TextBuffer_Grow(TextBuffer* buffer, size_t extra);

// Formats into a 4,096-byte scratch area and appends the text (kept NUL-terminated), growing the
// buffer as needed. Answers the appended length (0 when memory ran out).
size_t TextBuffer_Printf(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Frees the storage and empties the buffer.
void TextBuffer_Free(TextBuffer* buffer);
