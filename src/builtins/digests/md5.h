// MD5 (RFC 1321) as an incremental context: initialise, update with bytes, finish.
#pragma once

#include <cstdint>

struct MD5Context {
    uint32_t bitCount[2]; // low word first
    uint32_t state[4];    // A to D
    uint8_t block[64];
    uint8_t digest[16]; // written by MD5_Final
};

void MD5_Init(MD5Context* context);
// Appends count bytes; every full 64-byte block is transformed at once.
void MD5_Update(MD5Context* context, const void* bytes, uint32_t count);
// Pads, appends the bit count and stores the state words A to D, each little-endian, in digest.
void MD5_Final(MD5Context* context);
