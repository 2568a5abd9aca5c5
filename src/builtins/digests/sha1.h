// SHA-1 (FIPS 180-1, RFC 3174) as an incremental context: initialise, update with bytes, finish.
// The digest is the five hash words after SHA1_Final; its bytes are the words written big-endian.
#pragma once

#include <cstdint>

struct SHA1Context {
    uint32_t hash[5];
    uint32_t lengthLow; // message length in bits
    uint32_t lengthHigh;
    uint8_t block[64];
    int32_t index; // next free byte of block
    int32_t computed;
    int32_t corrupted;
};

void SHA1_Init(SHA1Context* context);
// Appends count bytes; every full block is processed at once. Nothing for a count of 0. Updating a
// finished or corrupted context marks it corrupted; so does a length past 2^64 bits, whose excess
// bytes are ignored.
void SHA1_Update(SHA1Context* context, const void* bytes, uint32_t count);
// Pads and finishes: 1, or 0 for a corrupted context. A finished context answers 1 unchanged.
int SHA1_Final(SHA1Context* context);
