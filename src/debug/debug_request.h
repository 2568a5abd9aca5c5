// DebugRequest: reads a debugger request's little-endian data from the packet buffer, never past the
// packet's end. The first read that would run past it (or a count that cannot fit in what is left)
// fails the request: every later read fails too and reads nothing.
#pragma once

#include <cstdint>

class IBuffer;

class DebugRequest {
  public:
    // Reads from the buffer's position up to its size; the position follows the reads.
    explicit DebugRequest(IBuffer* in) : m_in(in) {}

    bool U32(uint32_t* out);
    bool S32(int32_t* out);
    bool U64(uint64_t* out);
    bool F64(double* out);
    // The next count bytes, left in the packet (*out points into it).
    bool Bytes(uint32_t count, const uint8_t** out);
    // A byte block: u32 length, then that many bytes.
    bool Block(const uint8_t** bytes, uint32_t* length);
    // Whether count items of at least itemBytes bytes each can follow; fails the request otherwise.
    bool Fits(uint64_t count, uint32_t itemBytes);

    bool Failed() const { return m_failed; }
    // Fails the request and moves the position to the packet's end.
    void Fail();
    uint32_t Remaining() const;

  private:
    bool Take(void* out, uint32_t count);

    IBuffer* m_in;
    bool m_failed = false;
};
