// Copying bytes into buffers and between plain blocks, with the wrap and grow rules of the buffer
// kinds.
//
// The source range starts at sourceOffset and holds size bytes (negative: the source's length). With
// source wrapping the offset is brought into the source and the range continues at its start as often
// as size asks; without, the offset is clamped into the source and the size cut at its end. The
// destination offset counts from max(destinationOffset, 0); with destination wrapping it is brought
// into the destination and the bytes continue at its start; without, an offset at or past its end
// copies nothing (-1) and the size is cut to what fits. Overlapping ranges copy as if through a
// temporary block.
#pragma once

#include <cstdint>

class IBuffer;

// Copies into a buffer; with grow set and a buffer_grow destination, the destination first grows to
// exactly the end of the bytes. The used size is raised to the end of what was written (to the size
// once the bytes wrapped). Answers the destination offset after the last byte (0 when that is the end
// of a wrapping destination), or -1 for a missing destination or source, a source length below 1, a
// destination of size 0 that may not grow, or an offset past a destination that does not wrap.
int64_t IBuffer_CopyBlock(IBuffer* destination, const uint8_t* source, int64_t sourceLength,
                          int64_t sourceOffset, int64_t size, int64_t destinationOffset, bool grow,
                          bool destinationWrap, bool sourceWrap);

// Whether a copy of a non-empty source that IBuffer_CopyBlock, asked to grow, answered end for failed
// because the destination could not grow (its memory refused): a buffer_grow destination answers -1 for
// nothing else then.
bool IBuffer_CopyFoundNoRoom(const IBuffer& destination, int64_t end);

// The same between two plain blocks, without growing and without a used size.
int64_t Buffer_CopyRaw(uint8_t* destination, int64_t destinationLength, const uint8_t* source,
                       int64_t sourceLength, int64_t sourceOffset, int64_t size, int64_t destinationOffset,
                       bool destinationWrap, bool sourceWrap);
