// Checked reads of the loaded game data image.
//
// Offsets inside the image are absolute, counted from its first byte, and come from the file: no
// reader of a chunk turns one into an address without passing it through here first. Every read
// answers false (or null) instead of touching a byte outside the image.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataImage {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // True when the bytes [offset, offset + length) lie inside the image.
    bool Contains(uint64_t offset, uint64_t length) const {
        return offset <= size && length <= size - offset;
    }

    // The little-endian word at offset; false when it does not lie inside the image.
    bool ReadU32(uint64_t offset, uint32_t* out) const;
    bool ReadI32(uint64_t offset, int32_t* out) const;

    // The NUL-terminated text at offset. Null for offset 0 (no text) and for a text that does not end
    // inside the image; the caller tells the two apart with TextIsValid when it must.
    const char* Text(uint32_t offset) const;
    // True for offset 0 and for an offset whose text ends inside the image.
    bool TextIsValid(uint32_t offset) const;
};

// A list as the data file stores it: a count word followed by that many offset words, all inside
// the image. False when the count or any of its words lies outside.
bool DataImage_ReadList(const DataImage& image, uint64_t offset, uint32_t* count);
