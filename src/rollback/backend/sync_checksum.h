// The checksum of a saved game state: a Fletcher-32 variant over little-endian signed 16-bit words,
// folding its two sums every 360 words. An empty state gives 0xFFFFFFFF.
#pragma once

#include <cstdint>

uint32_t Sync_Checksum(const uint8_t* bytes, int32_t length);
