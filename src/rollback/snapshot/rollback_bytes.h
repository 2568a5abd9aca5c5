// The byte streams of rollback snapshots: little-endian fields without gaps, written into a grow
// buffer of alignment 1 and read back through a cursor that never passes the end of its bytes.
#pragma once

#include "io/buffer/buffer.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Appends fields at the position of a grow buffer. A field the buffer could not take (its growth
// refused) marks the writer failed: what follows it is no longer where a reader looks.
class RollbackByteWriter {
  public:
    explicit RollbackByteWriter(IBuffer* buffer) : m_buffer(buffer) {}

    template <typename T> void Put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        PutBytes(&value, static_cast<int32_t>(sizeof(T)));
    }
    void PutBytes(const void* bytes, int32_t count) {
        if (count > 0 && m_buffer->WriteBytes(bytes, 1, count) != count) m_failed = true;
    }
    bool Failed() const { return m_failed; }
    // The text's bytes and a terminating 0 (no text: a lone 0).
    void PutString(const char* text) {
        if (text != nullptr) PutBytes(text, static_cast<int32_t>(std::strlen(text)));
        Put<uint8_t>(0);
    }
    // The text as the buffer's own string type writes it (no text: its stand-in).
    void PutBufferString(const char* text) {
        if (m_buffer->WriteString(text) != kBufferDone) m_failed = true;
    }
    IBuffer* Buffer() const { return m_buffer; }

  private:
    IBuffer* m_buffer;
    bool m_failed = false;
};

// Reads fields from a block of bytes. A read that would pass the end reads nothing and answers false;
// the cursor then stays where it was.
class RollbackByteReader {
  public:
    RollbackByteReader(const uint8_t* bytes, int64_t length) : m_bytes(bytes), m_length(length) {}

    template <typename T> bool Get(T* out) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (Remaining() < static_cast<int64_t>(sizeof(T))) return false;
        std::memcpy(out, m_bytes + m_position, sizeof(T));
        m_position += static_cast<int64_t>(sizeof(T));
        return true;
    }
    bool GetBytes(void* out, int64_t count) {
        if (count < 0 || Remaining() < count) return false;
        if (count > 0) std::memcpy(out, m_bytes + m_position, static_cast<size_t>(count));
        m_position += count;
        return true;
    }
    // A text up to its terminating 0, which must lie inside the bytes; *text points into them.
    bool GetString(const char** text) {
        const void* end = std::memchr(m_bytes + m_position, 0, static_cast<size_t>(Remaining()));
        if (end == nullptr) return false;
        *text = reinterpret_cast<const char*>(m_bytes + m_position);
        m_position = static_cast<const uint8_t*>(end) - m_bytes + 1;
        return true;
    }
    int64_t Remaining() const { return m_length - m_position; }
    int64_t Position() const { return m_position; }

  private:
    const uint8_t* m_bytes;
    int64_t m_length;
    int64_t m_position = 0;
};
