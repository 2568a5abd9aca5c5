/*
 * Computes a SHA-1 digest over data that may arrive in pieces. SHA1_Init starts a context,
 * SHA1_Update compresses full 64-byte blocks and buffers the remainder, and SHA1_Final pads the
 * last block and leaves the digest as five words in hash. The context carries the chaining words,
 * the message length in bits and the buffer between calls. Data added after SHA1_Final or beyond
 * the 64-bit length marks it corrupted until the next SHA1_Init.
 */
#include "builtins/sha1.h"

#include <cstring>

namespace {

uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void ProcessBlock(uint32_t hash[5], const uint8_t block[64]) {
    uint32_t w[80];
    // Assembles big-endian words byte by byte, which works for any host byte order and for the
    // possibly unaligned caller data that SHA1_Update passes.
    for (int t = 0; t < 16; ++t)
        w[t] = static_cast<uint32_t>(block[4 * t]) << 24 | static_cast<uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
    for (int t = 16; t < 80; ++t)
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    auto round = [&](uint32_t f, uint32_t k, uint32_t word) {
        const uint32_t temp = RotateLeft(a, 5) + f + e + word + k;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t)
        round((b & c) | (~b & d), 0x5A827999, w[t]);
    for (int t = 20; t < 40; ++t)
        round(b ^ c ^ d, 0x6ED9EBA1, w[t]);
    for (int t = 40; t < 60; ++t)
        round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
    for (int t = 60; t < 80; ++t)
        round(b ^ c ^ d, 0xCA62C1D6, w[t]);
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}

// Fills the block with zeros from the index up to end.
void PadTo(SHA1Context* context, int32_t end) {
    // end must not be below index, or the length would turn into a huge size_t.
    std::memset(context->block + context->index, 0, static_cast<size_t>(end - context->index));
    context->index = end;
}

} // namespace

void SHA1_Init(SHA1Context* context) {
    context->hash[0] = 0x67452301;
    context->hash[1] = 0xEFCDAB89;
    context->hash[2] = 0x98BADCFE;
    context->hash[3] = 0x10325476;
    context->hash[4] = 0xC3D2E1F0;
    context->lengthLow = context->lengthHigh = 0;
    context->index = 0;
    context->computed = context->corrupted = 0;
}

void SHA1_Update(SHA1Context* context, const void* bytes, uint32_t count) {
    // Tested first, so an empty update does not corrupt a finished context.
    if (count == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const uint64_t bits = static_cast<uint64_t>(context->lengthHigh) << 32 | context->lengthLow;
    // The byte whose 8 bits wrap the length is still taken; the ones after it are not.
    const uint64_t room = (UINT64_MAX - bits) / 8 + 1;
    // At 2^64 - 8 bits, room is 1: that byte wraps the length to 0 and sets the flag.
    if (count >= room) {
        count = static_cast<uint32_t>(room);
        context->corrupted = 1;
    }
    const uint64_t length = bits + 8 * static_cast<uint64_t>(count);
    context->lengthLow = static_cast<uint32_t>(length);
    context->lengthHigh = static_cast<uint32_t>(length >> 32);

    const auto* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // Whole blocks bypass the buffer only while it is empty; otherwise buffered bytes would be
        // hashed out of order.
        if (context->index == 0 && count >= 64) {
            ProcessBlock(context->hash, in);
            in += 64;
            count -= 64;
            continue;
        }
        const uint32_t free = 64 - static_cast<uint32_t>(context->index);
        const uint32_t take = count < free ? count : free;
        std::memcpy(context->block + context->index, in, take);
        context->index += static_cast<int32_t>(take);
        in += take;
        count -= take;
        // Flushing at once keeps index below 64 between calls, which SHA1_Final needs to store its
        // 0x80.
        if (context->index == 64) {
            ProcessBlock(context->hash, context->block);
            context->index = 0;
        }
    }
}

int SHA1_Final(SHA1Context* context) {
    if (context->corrupted) return 0;
    if (context->computed) return 1;
    context->block[context->index++] = 0x80;
    // Bytes 56 to 63 hold the length. A 55-byte message gives index 56 and fits; a 56-byte one
    // gives 57 and needs a second block.
    if (context->index > 56) {
        PadTo(context, 64);
        ProcessBlock(context->hash, context->block);
        context->index = 0;
    }
    PadTo(context, 56);
    for (int i = 0; i < 4; ++i) {
        context->block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
        context->block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(context->hash, context->block);
    context->index = 0;
    context->computed = 1;
    return 1;
}
