// Buffer_Fast: the byte-only operations of buffer_fast.
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_value.h"
#include "runtime/conversions/arg_access.h"

#include <algorithm>

// Moves single bytes between script values and the block: Write and Read step position by one,
// Peek and Poke leave it alone, and none of them accepts another type, grows the buffer or wraps.
int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
    if (type != buffer_u8) return kBufferByteOnly;
    if (position >= size) return kBufferNoSpace;
    // The cast keeps the low eight bits, so 300 is stored as 44.
    data[position] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
    usedSize = std::max(usedSize, position + 1);
    ++position;
    return kBufferDone;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    // Set first so that a refused read still leaves 0 in out.
    Buffer_SetNumber(out, 0);
    if (type != buffer_u8) return kBufferByteOnly;
    if (position >= size) return kBufferNoSpace;
    Buffer_SetNumber(out, data[position++]);
    return kBufferDone;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    const bool inside = type == buffer_u8 && offset >= 0 && offset < size;
    Buffer_SetNumber(out, inside ? data[offset] : 0);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (type != buffer_u8 || offset < 0 || offset >= size) return;
    data[offset] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
    usedSize = std::max(usedSize, offset + 1);
}
