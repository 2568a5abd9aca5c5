/*
 * Carries saved-state values into and out of a buffer at its current position. The writer hands
 * each value to the buffer's own write calls and remembers any refusal, though later writes are
 * still attempted. The reader takes bytes straight from the block through Take, or scans for the
 * end of a text. Once a read has failed, later ones give 0 or no text and leave the position where
 * it was.
 */
#include "io/buffer/buffer_saved_values.h"

#include "io/buffer/buffer.h"
#include "runtime/values/rvalue.h"

#include <cstring>

// A double holds every 16-bit and 32-bit integer and every float exactly, so passing them through
// one loses nothing.
void BufferValueWriter::Number(int32_t type, double value) {
    RValue number{};
    RValue_SetReal(&number, value);
    // hazards: no-script: a number encodes without script code.
    if (m_buffer.Write(type, &number) != kBufferDone) m_failed = true;
}

void BufferValueWriter::I16(int16_t value) {
    Number(buffer_s16, value);
}

void BufferValueWriter::U32(uint32_t value) {
    Number(buffer_u32, value);
}

void BufferValueWriter::I32(int32_t value) {
    Number(buffer_s32, value);
}

void BufferValueWriter::F32(float value) {
    Number(buffer_f32, value);
}

void BufferValueWriter::F64(double value) {
    Number(buffer_f64, value);
}

// Goes around Number because a double is exact only up to 2^53. The bits travel as an int64, so
// values from 2^63 on appear negative on the way.
void BufferValueWriter::U64(uint64_t value) {
    RValue number{};
    number.v64 = static_cast<int64_t>(value);
    number.kind = RVK_INT64;
    // hazards: no-script: an int64 encodes without script code.
    if (m_buffer.Write(buffer_u64, &number) != kBufferDone) m_failed = true;
}

void BufferValueWriter::Text(const char* text) {
    if (m_buffer.WriteString(text) != kBufferDone) m_failed = true;
}

BufferValueReader::BufferValueReader(IBuffer& buffer) : m_buffer(buffer) {}

const uint8_t* BufferValueReader::Take(int64_t count) {
    if (m_failed) return nullptr;
    const int64_t mask = m_buffer.alignment - 1;
    // Rounds the position up to the alignment, a power of two: position 5 with alignment 4 gives
    // (5 + 3) & ~3 = 8.
    const int64_t at = (static_cast<int64_t>(m_buffer.position) + mask) & ~mask;
    if (!m_buffer.data || at > m_buffer.size || count > m_buffer.size - at) {
        m_failed = true;
        return nullptr;
    }
    // Moved only after the bounds check, so a failed read leaves the position alone.
    m_buffer.position = static_cast<int32_t>(at + count);
    return m_buffer.data + at;
}

int16_t BufferValueReader::I16() {
    int16_t value = 0;
    // Copied bytewise, since the address need not suit the type; value stays 0 when Take fails.
    if (const uint8_t* bytes = Take(2)) std::memcpy(&value, bytes, 2);
    return value;
}

uint32_t BufferValueReader::U32() {
    uint32_t value = 0;
    if (const uint8_t* bytes = Take(4)) std::memcpy(&value, bytes, 4);
    return value;
}

int32_t BufferValueReader::I32() {
    return static_cast<int32_t>(U32());
}

float BufferValueReader::F32() {
    float value = 0;
    if (const uint8_t* bytes = Take(4)) std::memcpy(&value, bytes, 4);
    return value;
}

double BufferValueReader::F64() {
    double value = 0;
    if (const uint8_t* bytes = Take(8)) std::memcpy(&value, bytes, 8);
    return value;
}

uint64_t BufferValueReader::U64() {
    uint64_t value = 0;
    if (const uint8_t* bytes = Take(8)) std::memcpy(&value, bytes, 8);
    return value;
}

std::optional<std::string> BufferValueReader::Text() {
    if (m_failed || !m_buffer.data) return std::nullopt;
    const int64_t mask = m_buffer.alignment - 1;
    const int64_t at = (static_cast<int64_t>(m_buffer.position) + mask) & ~mask;
    if (at >= m_buffer.size) {
        m_failed = true;
        return std::nullopt;
    }
    const auto* start = m_buffer.data + at;
    // The search stops at the buffer's size, so an unterminated text fails instead of running on.
    const void* end = std::memchr(start, 0, static_cast<size_t>(m_buffer.size - at));
    if (!end) {
        m_failed = true;
        return std::nullopt;
    }
    const auto length = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
    // The extra 1 steps over the zero byte: "abc" at 8 leaves the position at 12.
    m_buffer.position = static_cast<int32_t>(at + static_cast<int64_t>(length) + 1);
    return std::string(reinterpret_cast<const char*>(start), length);
}

// Counts from the unaligned position, so padding before the next value is included; a position
// past the size gives 0.
uint64_t BufferValueReader::Remaining() const {
    const int64_t left = static_cast<int64_t>(m_buffer.size) - m_buffer.position;
    return left > 0 ? static_cast<uint64_t>(left) : 0;
}
