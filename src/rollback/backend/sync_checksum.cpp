/*
 * Computes a 32-bit checksum from two running sums over 16-bit words. The second sum adds up the
 * first one's successive values, so the order of the words counts too.
 */
#include "rollback/backend/sync_checksum.h"

#include <algorithm>

namespace {

// The sums are signed 32-bit words that wrap; a fold adds the arithmetic high half to the low half.
int32_t Add(int32_t sum, int32_t value) {
    // Added as unsigned, because signed overflow is undefined in C++.
    return static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(value));
}

int32_t Fold(int32_t sum) {
    // For example, 0x00012345 becomes 0x2345 + 1 = 0x2346.
    return Add(sum & 0xFFFF, sum >> 16);
}

} // namespace

uint32_t Sync_Checksum(const uint8_t* bytes, int32_t length) {
    constexpr int32_t kBlockWords = 360;
    int32_t a = 0xFFFF;
    int32_t b = 0xFFFF;
    int32_t words = std::max(length, 0) / 2;
    const uint8_t* cursor = bytes;
    while (words > 0) {
        const int32_t block = std::min(words, kBlockWords);
        words -= block;
        for (int32_t i = 0; i < block; ++i, cursor += 2) {
            // Low byte first on any machine, and signed: the bytes FF FF add -1.
            const auto word = static_cast<int16_t>(cursor[0] | cursor[1] << 8);
            a = Add(a, word);
            b = Add(b, a);
        }
        a = Fold(a);
        b = Fold(b);
    }
    if (length > 0 && (length & 1) != 0) {
        // A last odd byte is added unsigned, 0 to 255.
        a = Add(a, *cursor);
        b = Add(b, a);
    }
    const auto high = static_cast<uint32_t>(b);
    // Empty input leaves both sums at 0xFFFF and gives 0xFFFFFFFF.
    return ((high & 0xFFFF0000u) + (high << 16)) | static_cast<uint32_t>(Add(a & 0xFFFF, a >> 16));
}
