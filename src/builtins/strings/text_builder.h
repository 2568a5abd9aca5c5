// TextBuilder: a text grown in a memory-manager block and handed to a string value without a copy.
#pragma once

#include <cstddef>
#include <cstring>

struct RValue;

class TextBuilder {
  public:
    // Room for reserve bytes to start with.
    explicit TextBuilder(size_t reserve);
    ~TextBuilder();
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // Appends n bytes (no NUL among them). When memory runs out the text stops growing.
    void Append(const char* bytes, size_t n) {
        if (m_size + n + 1 > m_capacity && !Grow(n)) return;
        std::memcpy(m_text + m_size, bytes, n);
        m_size += n;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(const char* begin, const char* end) { Append(begin, static_cast<size_t>(end - begin)); }

    // result (released first) := a string of the text; the block moves into it and the builder is
    // left empty.
    void MoveTo(RValue* result);

  private:
    // Makes room for n more bytes and the NUL; false when memory runs out.
    [[nodiscard]] bool Grow(size_t n);

    char* m_text = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0; // bytes of the block, the NUL's included
};
