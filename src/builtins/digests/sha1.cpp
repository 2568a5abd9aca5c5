/*
 * Gathers message bytes into 64-byte blocks, hands them to SHA1_ProcessBlocks and ends the message
 * with padding and its length. The order is SHA1_Init, any number of SHA1_Update calls, then
 * SHA1_Final; the computed and corrupted flags guard it, and only SHA1_Init clears them. Between
 * calls index stays below 64, because a full block is processed at once, so SHA1_Final has room
 * for its first padding byte.
 */
#include "builtins/digests/sha1.h"

#include "builtins/digests/sha1_blocks.h"

#include <cstring>

namespace {

// Fills the block with zeros from the index up to end.
void PadTo(SHA1Context* context, int32_t end) {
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
    if (count == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const uint64_t bits = static_cast<uint64_t>(context->lengthHigh) << 32 | context->lengthLow;
    // The byte whose 8 bits wrap the length is still taken; the ones after it are not.
    const uint64_t room = (UINT64_MAX - bits) / 8 + 1;
    // With bits at 2^64 - 8, room is 7 / 8 + 1 = 1: one byte is hashed, the length wraps to 0 and
    // the context is corrupted. The cast loses nothing, as room is at most count here.
    if (count >= room) {
        count = static_cast<uint32_t>(room);
        context->corrupted = 1;
    }
    const uint64_t length = bits + 8 * static_cast<uint64_t>(count);
    context->lengthLow = static_cast<uint32_t>(length);
    context->lengthHigh = static_cast<uint32_t>(length >> 32);

    const auto* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (context->index == 0 && count >= 64) {
            const uint32_t blocks = count / 64;
            SHA1_ProcessBlocks(context->hash, in, blocks);
            in += 64 * blocks;
            count -= 64 * blocks;
            continue;
        }
        const uint32_t free = 64 - static_cast<uint32_t>(context->index);
        const uint32_t take = count < free ? count : free;
        std::memcpy(context->block + context->index, in, take);
        context->index += static_cast<int32_t>(take);
        in += take;
        count -= take;
        if (context->index == 64) {
            SHA1_ProcessBlocks(context->hash, context->block, 1);
            context->index = 0;
        }
    }
}

int SHA1_Final(SHA1Context* context) {
    if (context->corrupted) return 0;
    if (context->computed) return 1;
    context->block[context->index++] = 0x80;
    // The length needs bytes 56 to 63. With 55 bytes buffered, index is 56 after the 0x80 and one
    // block is enough; with 56 it is 57, so this block is filled with zeros and the length goes
    // into a second one.
    if (context->index > 56) {
        PadTo(context, 64);
        SHA1_ProcessBlocks(context->hash, context->block, 1);
        context->index = 0;
    }
    PadTo(context, 56);
    for (int i = 0; i < 4; ++i) {
        context->block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
        context->block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
    }
    SHA1_ProcessBlocks(context->hash, context->block, 1);
    context->index = 0;
    context->computed = 1;
    return 1;
}
