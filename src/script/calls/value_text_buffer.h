// ValueTextBuffer: a growable text in a memory-manager block, into which the text forms of values
// are appended. The operator errors of compiled code build their messages in it. (The byte-code
// listing keeps its own system-heap TextBuffer.)
//
// An empty buffer reads as "". The block is freed by Free and by the destructor, so a buffer on the
// native stack is freed also when a script error passes through.
#pragma once

#include <cstdint>

struct RValue;

class ValueTextBuffer {
  public:
    ValueTextBuffer() = default;
    ~ValueTextBuffer() { Free(); }
    ValueTextBuffer(const ValueTextBuffer&) = delete;
    ValueTextBuffer& operator=(const ValueTextBuffer&) = delete;

    // Makes room for n more bytes and answers the write position (text + used); used is unchanged.
    // Null when memory ran out (the buffer is then as it was).
    [[nodiscard]] char* Reserve(int32_t n);
    // Appends the text form of value (RValue_ToString) with its NUL; used grows by the text length.
    ValueTextBuffer& AppendValue(const RValue* value);
    // Frees the block: text null, capacity and used 0.
    void Free();

    const char* Text() const { return text != nullptr ? text : ""; }

    char* text = nullptr;
    int32_t capacity = 0;
    int32_t used = 0; // text bytes before the terminating NUL
};
