/*
 * Writes the debugger's values into a reply buffer as raw bytes, each number through WriteRaw,
 * which copies the value's memory as it stands and so relies on a little-endian machine.
 */
#include "debug/debug_wire.h"

#include "io/buffer/buffer.h"

#include <cstring>

namespace {

// Raw little-endian bytes (64-bit values must not pass through a double); a grow buffer doubles.
template <typename T>
void WriteRaw(IBuffer* out, T value) {
    out->WriteBlock(buffer_u8, &value, static_cast<int32_t>(sizeof(T)));
}

} // namespace

void Debug_WriteU16(IBuffer* out, uint16_t value) {
    WriteRaw(out, value);
}
void Debug_WriteU32(IBuffer* out, uint32_t value) {
    WriteRaw(out, value);
}
void Debug_WriteS32(IBuffer* out, int32_t value) {
    WriteRaw(out, value);
}
void Debug_WriteU64(IBuffer* out, uint64_t value) {
    WriteRaw(out, value);
}
void Debug_WriteF32(IBuffer* out, double value) {
    // Narrowed first, so 4 bytes go out and the value keeps only float precision.
    WriteRaw(out, static_cast<float>(value));
}
void Debug_WriteF64(IBuffer* out, double value) {
    WriteRaw(out, value);
}

void Debug_WriteCountedString(IBuffer* out, const char* text) {
    if (text == nullptr) text = "<null>";
    const auto length = static_cast<uint32_t>(std::strlen(text));
    // The length counts the NUL: "abc" writes 4 and then 4 bytes, and an empty text writes 1 and a
    // single NUL.
    Debug_WriteU32(out, length + 1);
    out->WriteBlock(buffer_u8, text, static_cast<int32_t>(length + 1));
}
