// The typed operations of IBuffer: Write, Read, Peek, Poke and WriteBlock.
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_value.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Positions are worked out in 64 bits and stored in 32, so a result past INT32_MAX is held there
// instead of turning negative.
int32_t ClampPosition(int64_t at) {
    return static_cast<int32_t>(std::clamp<int64_t>(at, 0, INT32_MAX));
}

// The size a grow buffer doubles to (4 from 0) until end fits, capped at INT32_MAX; -1 when end is past
// it.
int64_t GrownSize(int64_t size, int64_t end) {
    if (end > INT32_MAX) return -1;
    int64_t grown = size == 0 ? 4 : size * 2;
    while (grown < end)
        grown *= 2;
    // The cut still covers end, which the first check kept within INT32_MAX. Size 6 with end 7
    // gives 12; size 0 with end 9 goes 4, 8, 16.
    return std::min<int64_t>(grown, INT32_MAX);
}

} // namespace

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    // An empty wrap buffer must be refused here: the copy loop below would only find pieces of 0
    // bytes and never finish.
    if (kind == buffer_wrap && size <= 0) return kBufferNoSpace;
    int64_t at = AlignedPosition();
    if (at >= size) {
        if (kind == buffer_wrap) {
            at = WrapPosition(at);
        } else if (kind != buffer_grow) {
            position = ClampPosition(at);
            return kBufferNoSpace;
        }
    }
    // Stored before the type and space checks, so a refused write still leaves the position at its
    // aligned place.
    position = ClampPosition(at);
    if (!Buffer_IsType(type)) return kBufferFailed;
    BufferValue encoded;
    Buffer_EncodeValue(type, value, &encoded);
    const int64_t end = at + encoded.length;
    if (end > size && kind != buffer_wrap) {
        if (kind != buffer_grow) return kBufferNoSpace;
        const int64_t grown = GrownSize(size, end);
        if (grown < 0 || !Reallocate(grown)) return kBufferNoSpace;
    }
    if (kind != buffer_wrap) {
        // data is read again after Reallocate, so the copy goes to the block as it stands after
        // growing.
        Buffer_CopyValueBytes(data + at, encoded.data, encoded.length);
        position = static_cast<int32_t>(end);
        RaiseUsed(end);
        return kBufferDone;
    }
    // Wrap: the position restarts at 0, and the phase advances, each time it reaches the end.
    const uint8_t* bytes = encoded.data;
    int64_t left = encoded.length;
    while (left > 0) {
        // With size 10, at 8 and a 4-byte value, 2 bytes go to 8 and 9, at restarts at 0, and the
        // other 2 go to 0 and 1, leaving position 2. A text longer than the buffer goes round
        // again over its own start.
        const int64_t piece = std::min<int64_t>(left, size - at);
        std::memmove(data + at, bytes, static_cast<size_t>(piece));
        bytes += piece;
        left -= piece;
        at += piece;
        RaiseUsed(at);
        if (at == size) {
            at = 0;
            alignPhase = static_cast<int32_t>((alignPhase + static_cast<int64_t>(size)) % alignment);
        }
    }
    position = static_cast<int32_t>(at);
    return kBufferDone;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    // Preset so that an unknown type, refused further down without setting out, still reads as 0.
    Buffer_SetNumber(out, 0);
    if (kind == buffer_wrap && size <= 0) {
        Buffer_SetNumber(out, kBufferOutside);
        return kBufferFailed;
    }
    int64_t at = AlignedPosition();
    if (at >= size) {
        if (kind != buffer_wrap) {
            position = ClampPosition(at);
            Buffer_SetNumber(out, kBufferOutside);
            return kBufferFailed;
        }
        at = WrapPosition(at);
    }
    position = ClampPosition(at);
    if (type == buffer_string || type == buffer_text) {
        const int64_t length = Buffer_TextLength(data + at, size - at);
        Buffer_SetStringValue(out, data + at, length);
        // The extra 1 skips the terminator. It is added even when the text ran to the end without
        // one: 3 characters from 2 in a buffer of 5 leave position 6. Text is not carried round
        // the end of a wrap buffer.
        position = ClampPosition(at + length + 1);
        return kBufferDone;
    }
    const int64_t count = Buffer_SizeOf(type);
    if (kind != buffer_wrap && at + count > size) {
        Buffer_SetNumber(out, kBufferOutside);
        return kBufferFailed;
    }
    if (!Buffer_IsType(type)) return kBufferFailed;
    // The comparison is strict because a wrap value that ends exactly at size must take the loop
    // below, which restarts the position and advances the phase. Size 8, at 4 and a 4-byte type
    // end with position 0.
    if (kind != buffer_wrap || at + count < size) {
        position = static_cast<int32_t>(at + count);
        Buffer_DecodeValue(type, data + at, out);
        return kBufferDone;
    }
    uint8_t bytes[8];
    for (int64_t i = 0; i < count; ++i) {
        bytes[i] = data[at++];
        if (at == size) {
            at = 0;
            alignPhase = static_cast<int32_t>((alignPhase + static_cast<int64_t>(size)) % alignment);
        }
    }
    position = static_cast<int32_t>(at);
    Buffer_DecodeValue(type, bytes, out);
    return kBufferDone;
}

// Neither uses nor moves the position. For an offset outside the buffer, out keeps what it held.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    if (offset < 0) return;
    int64_t at = offset;
    if (kind == buffer_wrap) {
        if (size <= 0) return;
        at %= size;
    } else if (at > static_cast<int64_t>(size) - Buffer_SizeOf(type)) {
        return;
    }
    if (type == buffer_string || type == buffer_text) {
        const uint8_t* text = size > 0 ? data + at : nullptr;
        Buffer_SetStringValue(out, text, Buffer_TextLength(text, size - at));
        return;
    }
    if (!Buffer_IsType(type)) {
        Buffer_SetNumber(out, 0);
        return;
    }
    uint8_t bytes[8];
    LoadAt(at, bytes, Buffer_SizeOf(type));
    Buffer_DecodeValue(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (offset < 0 || !Buffer_IsType(type)) return;
    if (kind == buffer_wrap && size <= 0) return;
    BufferValue encoded;
    // Encoded before the range check because a text's length is known only then. A value that does
    // not fit is dropped, even in a grow buffer.
    Buffer_EncodeValue(type, value, &encoded);
    int64_t at = offset;
    if (kind == buffer_wrap) {
        at %= size;
    } else if (at + encoded.length > size) {
        return;
    }
    StoreAt(at, encoded.data, encoded.length);
    RaiseUsed(at + encoded.length);
}

// Copies raw bytes at the position as it stands, without aligning it. A block that passes the end
// is refused in a wrap buffer too, not split.
int32_t IBuffer::WriteBlock(int32_t type, const void* bytes, int32_t count) {
    if (type != buffer_u8) return kBufferByteOnly;
    if (count <= 0) return kBufferDone;
    const int64_t end = static_cast<int64_t>(position) + count;
    if (end > size) {
        if (kind != buffer_grow || end > INT32_MAX) return kBufferNoSpace;
        // Doubles once or goes straight to end, whichever is larger: size 100 with end 350 becomes
        // 350, where Write would reach 400.
        if (!Reallocate(std::min<int64_t>(std::max<int64_t>(2 * static_cast<int64_t>(size), end), INT32_MAX)))
            return kBufferNoSpace;
    }
    std::memmove(data + position, bytes, static_cast<size_t>(count));
    position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return kBufferDone;
}
