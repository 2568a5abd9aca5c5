// Builds small game data images for chunk readers: words and texts appended at known offsets, with
// offsets patched in afterwards.
#pragma once

#include "core/data_image.h"

#include <cstdint>
#include <cstring>
#include <vector>

class ImageBuilder {
  public:
    // Offset 0 is reserved: it means "none" in the file format.
    ImageBuilder() { Word(0); }

    uint32_t Here() const { return static_cast<uint32_t>(m_bytes.size()); }

    uint32_t Word(uint32_t value) {
        const uint32_t at = Here();
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return at;
    }

    uint32_t Text(const char* text) {
        const uint32_t at = Here();
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }

    void Patch(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    void Truncate(uint32_t size) { m_bytes.resize(size); }

    DataImage Image() const { return DataImage{m_bytes.data(), m_bytes.size()}; }

  private:
    std::vector<uint8_t> m_bytes;
};
