// MurmurHash3, x86 32-bit form: the string hash of the engine's name maps.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Hash_Murmur3(const void* bytes, size_t length, uint32_t seed);
