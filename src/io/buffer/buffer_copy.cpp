#include "io/buffer/buffer_copy.h"

#include "io/buffer/buffer.h"
#include "io/buffer/buffer_value.h"

#include <algorithm>
#include <cstring>

namespace {

int64_t Modulo(int64_t value, int64_t length) {
    return ((value % length) + length) % length;
}

// The source side of a copy: where it starts and how many bytes it gives.
struct SourceRange {
    int64_t offset;
    int64_t size;
};

SourceRange PlanSource(int64_t length, int64_t offset, int64_t size, bool wrap) {
    if (size < 0) size = length;
    if (wrap) return {Modulo(offset, length), size};
    offset = std::clamp<int64_t>(offset, 0, length - 1);
    return {offset, std::min(size, length - offset)};
}

bool Overlap(const uint8_t* a, int64_t aLength, const uint8_t* b, int64_t bLength) {
    const auto aStart = reinterpret_cast<uintptr_t>(a), bStart = reinterpret_cast<uintptr_t>(b);
    return aStart < bStart + static_cast<uintptr_t>(bLength) && bStart < aStart + static_cast<uintptr_t>(aLength);
}

// Copies size bytes in pieces, each ending where either wrapping side reaches its end. Answers the
// destination offset after the last byte.
int64_t CopyPieces(uint8_t* destination, int64_t destinationLength, int64_t at, const uint8_t* source,
                   int64_t sourceLength, int64_t from, int64_t size, bool destinationWrap, bool sourceWrap) {
    // Round a wrapping destination, every byte is written again one lap later: the whole laps before the
    // last one (or two) are skipped, unless the source lies in the destination and the laps read what
    // earlier ones wrote.
    if (destinationWrap && size > destinationLength &&
        !Overlap(destination, destinationLength, source, sourceLength)) {
        const int64_t skipped = (size - destinationLength) / destinationLength * destinationLength;
        from = sourceWrap ? (from + skipped) % sourceLength : from + skipped;
        size -= skipped;
    }
    while (size > 0) {
        int64_t piece = size;
        if (destinationWrap) piece = std::min(piece, destinationLength - at);
        if (sourceWrap) piece = std::min(piece, sourceLength - from);
        std::memmove(destination + at, source + from, static_cast<size_t>(piece));
        at += piece;
        from += piece;
        size -= piece;
        if (destinationWrap && at == destinationLength) at = 0;
        if (sourceWrap && from == sourceLength) from = 0;
    }
    return at;
}

} // namespace

int64_t Buffer_CopyRaw(uint8_t* destination, int64_t destinationLength, const uint8_t* source,
                       int64_t sourceLength, int64_t sourceOffset, int64_t size, int64_t destinationOffset,
                       bool destinationWrap, bool sourceWrap) {
    if (destination == nullptr || source == nullptr || destinationLength < 1 || sourceLength < 1) return -1;
    SourceRange range = PlanSource(sourceLength, sourceOffset, size, sourceWrap);
    int64_t at = std::max<int64_t>(destinationOffset, 0);
    if (destinationWrap) {
        at = Modulo(at, destinationLength);
    } else {
        if (at >= destinationLength) return -1;
        range.size = std::min(range.size, destinationLength - at);
    }
    return CopyPieces(destination, destinationLength, at, source, sourceLength, range.offset, range.size,
                      destinationWrap, sourceWrap);
}

int64_t IBuffer_CopyBlock(IBuffer* destination, const uint8_t* source, int64_t sourceLength,
                          int64_t sourceOffset, int64_t size, int64_t destinationOffset, bool grow,
                          bool destinationWrap, bool sourceWrap) {
    if (destination == nullptr || source == nullptr || sourceLength < 1) return -1;
    SourceRange range = PlanSource(sourceLength, sourceOffset, size, sourceWrap);
    int64_t at = std::max<int64_t>(destinationOffset, 0);
    if (grow && destination->kind == buffer_grow) {
        if (at + range.size > destination->size && !destination->Reallocate(at + range.size)) return -1;
        destinationWrap = false;
    } else if (destination->size <= 0) {
        return -1;
    } else if (destinationWrap) {
        at = Modulo(at, destination->size);
    } else {
        if (at >= destination->size) return -1;
        range.size = std::min<int64_t>(range.size, destination->size - at);
    }
    const int64_t end = CopyPieces(destination->data, destination->size, at, source, sourceLength,
                                   range.offset, range.size, destinationWrap, sourceWrap);
    destination->RaiseUsed(at + range.size);
    return end;
}

bool IBuffer_CopyFoundNoRoom(const IBuffer& destination, int64_t end) {
    return end < 0 && destination.kind == buffer_grow;
}

bool IBuffer::CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
    if (destination == nullptr) return true;
    const int64_t used = usedSize;
    if (std::min<int64_t>(count, used - std::min<int64_t>(sourceOffset, used)) == 0) return true;
    const int64_t end = IBuffer_CopyBlock(destination, data, size, sourceOffset, count, destinationOffset,
                                          destination->kind == buffer_grow || destination->size == 0,
                                          destination->kind == buffer_wrap, kind == buffer_wrap);
    return !IBuffer_CopyFoundNoRoom(*destination, end);
}

namespace {

// Where the fill's value starts lie: every stride bytes from the fill's start, or without a stride at
// every offset of the buffer that is a multiple of the alignment.
struct FillStarts {
    int64_t start;
    int64_t stride;
    int64_t alignment;
    int64_t size;
    bool wrap;

    // The first value start at or after the logical offset at.
    int64_t Next(int64_t at) const {
        if (stride > 0) return start + (at - start + stride - 1) / stride * stride;
        const int64_t physical = wrap ? at % size : at;
        const int64_t aligned = (physical + alignment - 1) / alignment * alignment;
        if (wrap && aligned >= size) return at + (size - physical);
        return at + (aligned - physical);
    }
};

// A wrap buffer's fill runs lap after lap over the same bytes. Where the walk stands at the top of a step
// (in the buffer, and in the stride) decides the step; once such a place comes back, the steps between
// repeat with the same writes for as long as the end is not near, so whole repeats can be skipped. The
// place is looked for as Brent's cycle search does, in constant room.
class FillRepeats {
  public:
    FillRepeats(int64_t size, int64_t stride, int64_t start) : m_size(size), m_stride(stride), m_start(start) {}

    // The walk's next step starts at at: answers where it may start instead, with whole repeats skipped as
    // long as two repeats and a value are still left before the end.
    int64_t Skip(int64_t at, int64_t end, int64_t valueLength) {
        if (m_skipped) return at;
        if (m_saved >= 0 && SamePlace(at, m_saved)) {
            m_skipped = true;
            const int64_t period = at - m_saved;
            const int64_t repeats = (end - at - valueLength) / period - 2;
            return repeats > 0 ? at + repeats * period : at;
        }
        if (m_saved < 0 || ++m_steps == m_power) {
            m_saved = at;
            m_power *= 2;
            m_steps = 0;
        }
        return at;
    }

  private:
    bool SamePlace(int64_t a, int64_t b) const {
        return a % m_size == b % m_size && (m_stride <= 0 || (a - m_start) % m_stride == (b - m_start) % m_stride);
    }

    int64_t m_size, m_stride, m_start;
    int64_t m_saved = -1, m_power = 1, m_steps = 0;
    bool m_skipped = false;
};

} // namespace

void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride,
                   bool zeroGaps) {
    if (size <= 0 || !Buffer_IsType(type)) return;
    BufferValue encoded;
    Buffer_EncodeValue(type, value, &encoded, true);
    int64_t length = count < 0 ? size : count;
    int64_t start = offset;
    if (kind == buffer_wrap) {
        start = Modulo(start, size);
    } else {
        if (start < 0 || start >= size) return;
        length = std::min<int64_t>(length, size - start);
    }
    const int64_t valueLength = stride > 0 ? std::min<int64_t>(encoded.length, stride) : encoded.length;
    const FillStarts starts{start, stride, alignment, size, kind == buffer_wrap};
    const int64_t end = start + length;
    static const uint8_t kZeros[256] = {};
    FillRepeats repeats(size, stride, start);
    for (int64_t at = start; at < end;) {
        if (kind == buffer_wrap) at = repeats.Skip(at, end, valueLength);
        const int64_t next = starts.Next(at);
        if (next == at && valueLength > 0 && at + valueLength <= end) {
            StoreAt(at, encoded.data, valueLength);
            at += valueLength;
            RaiseUsed(at);
            continue;
        }
        // A gap: up to the next value start, or to the end once no whole value fits any more.
        const int64_t following = next == at ? starts.Next(at + 1) : next;
        const int64_t gapEnd = valueLength > 0 && following + valueLength <= end ? following : end;
        if (zeroGaps) {
            for (int64_t cleared = at; cleared < gapEnd;) {
                const int64_t piece = std::min<int64_t>(gapEnd - cleared, sizeof kZeros);
                StoreAt(cleared, kZeros, piece);
                cleared += piece;
            }
        }
        RaiseUsed(gapEnd);
        at = gapEnd;
    }
}
