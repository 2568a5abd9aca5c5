/*
 * Reads values in sequence from a debugger packet, each read checked against the bytes left before
 * anything is copied. The number readers share Take, while Bytes and Block hand out pointers into
 * the packet, which hold only as long as its data stays in place.
 */
#include "debug/debug_request.h"

#include "io/buffer/buffer.h"

#include <cstring>

uint32_t DebugRequest::Remaining() const {
    if (m_failed || m_in == nullptr || m_in->data == nullptr) return 0;
    // Subtracted in 64 bits, so odd sizes or positions cannot overflow; a position past the end
    // counts as nothing left.
    const int64_t left = int64_t{m_in->size} - m_in->position;
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

void DebugRequest::Fail() {
    m_failed = true;
    if (m_in != nullptr && m_in->position < m_in->size) m_in->position = m_in->size;
}

bool DebugRequest::Take(void* out, uint32_t count) {
    if (m_failed) return false;
    if (count > Remaining()) {
        Fail();
        return false;
    }
    if (count > 0) std::memcpy(out, m_in->data + m_in->position, count);
    m_in->position += static_cast<int32_t>(count);
    return true;
}

bool DebugRequest::U32(uint32_t* out) {
    *out = 0;
    return Take(out, sizeof(*out));
}
bool DebugRequest::S32(int32_t* out) {
    *out = 0;
    return Take(out, sizeof(*out));
}
bool DebugRequest::U64(uint64_t* out) {
    *out = 0;
    return Take(out, sizeof(*out));
}
bool DebugRequest::F64(double* out) {
    *out = 0;
    return Take(out, sizeof(*out));
}

bool DebugRequest::Bytes(uint32_t count, const uint8_t** out) {
    *out = nullptr;
    if (m_failed) return false;
    if (count > Remaining()) {
        Fail();
        return false;
    }
    *out = m_in->data + m_in->position;
    m_in->position += static_cast<int32_t>(count);
    return true;
}

bool DebugRequest::Block(const uint8_t** bytes, uint32_t* length) {
    *bytes = nullptr;
    return U32(length) && Bytes(*length, bytes);
}

bool DebugRequest::Fits(uint64_t count, uint32_t itemBytes) {
    if (m_failed) return false;
    // The product is taken in 64 bits, so a 32-bit count cannot wrap it: 3 items of 12 bytes need
    // 36 bytes left.
    if (count * itemBytes > Remaining()) {
        Fail();
        return false;
    }
    return true;
}
