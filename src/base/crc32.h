// CRC-32 over the reflected polynomial 0xEDB88320, starting from 0xFFFFFFFF and with no final
// inversion: the result is the bitwise complement of the common CRC-32. Used for map keys, buffers
// and network checks.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds the lookup tables once; later calls do nothing. The checksum functions also build them
// on first use, so calling this early only moves the cost.
void CRC32_InitTable();
// The checksum of length bytes; 0xFFFFFFFF for a length of 0 or below.
uint32_t CRC32_Buffer(const void* bytes, int64_t length);
// A running checksum (as CRC32_Buffer answers it) continued over length more bytes, so that the pieces
// of one byte sequence give the checksum of the whole; crc unchanged for a length of 0 or below.
uint32_t CRC32_Continue(uint32_t crc, const void* bytes, int64_t length);
// The checksum of the bytes before the terminator; 0xFFFFFFFF for a null or empty text.
uint32_t CRC32_String(const char* text);
// The same, also storing the number of those bytes in *length (when length is not null), in one pass
// over the text.
uint32_t CRC32_StringLength(const char* text, size_t* length);
