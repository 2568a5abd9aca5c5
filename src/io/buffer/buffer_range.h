// The two ways a range operation of IBuffer reads its (offset, size): against the used bytes (save,
// base64 encoding, compression) or against the whole buffer (digests, CRC-32), where a wrap buffer's
// range wraps as often as its size asks.
#pragma once

#include "io/buffer/buffer.h"

#include <algorithm>
#include <cstdint>

struct BufferRange {
    int64_t offset = 0;
    int64_t size = 0;
};

// offset clamped into the used bytes, a negative size meaning all of them, the size cut at their end;
// empty when nothing is used.
inline BufferRange Buffer_UsedRange(const IBuffer& buffer, int32_t offset, int32_t size) {
    const int64_t used = buffer.usedSize;
    if (used <= 0) return {};
    BufferRange range;
    range.offset = std::clamp<int64_t>(offset, 0, used - 1);
    range.size = size < 0 ? used : size;
    if (range.offset + range.size > used) range.size = used - range.offset;
    return range;
}

// Calls visit(bytes, count) over the pieces of the range against the buffer's size, in order.
template <typename Visit>
void Buffer_ForEachPiece(const IBuffer& buffer, int32_t offset, int32_t size, Visit visit) {
    const int64_t length = buffer.size;
    if (length <= 0) return;
    int64_t left = size < 0 ? length : size;
    int64_t at = offset;
    if (buffer.kind == buffer_wrap) {
        at = ((at % length) + length) % length;
    } else {
        at = std::clamp<int64_t>(at, 0, length - 1);
        left = std::min(left, length - at);
    }
    while (left > 0) {
        const int64_t piece = std::min(left, length - at);
        visit(buffer.data + at, piece);
        left -= piece;
        at = 0;
    }
}
