/*
 * Implements the bounds-checked reads of the data image. Words are assembled byte by byte, so
 * neither alignment nor the host's byte order matters, and the list check builds on the word read.
 */
#include "core/data_image.h"

#include <cstring>

bool DataImage::ReadU32(uint64_t offset, uint32_t* out) const {
    if (!Contains(offset, 4)) return false;
    const uint8_t* p = data + offset;
    *out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return true;
}

bool DataImage::ReadI32(uint64_t offset, int32_t* out) const {
    uint32_t word = 0;
    if (!ReadU32(offset, &word)) return false;
    *out = static_cast<int32_t>(word);
    return true;
}

const char* DataImage::Text(uint32_t offset) const {
    if (offset == 0 || offset >= size) return nullptr;
    const char* text = reinterpret_cast<const char*>(data + offset);
    // The search stops at the end of the image, so unterminated text gives null.
    return std::memchr(text, 0, size - offset) != nullptr ? text : nullptr;
}

bool DataImage::TextIsValid(uint32_t offset) const {
    return offset == 0 || Text(offset) != nullptr;
}

bool DataImage_ReadList(const DataImage& image, uint64_t offset, uint32_t* count) {
    if (!image.ReadU32(offset, count)) return false;
    // Widened before multiplying: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass.
    return image.Contains(offset + 4, static_cast<uint64_t>(*count) * 4);
}
