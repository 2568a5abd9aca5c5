// RingBuffer: a byte ring for one writer thread and one reader thread, guarded by its own mutex
// "QXRingBufferMutex". It holds at most size - 1 bytes (read == write means empty). Each call takes
// the mutex to measure and again to copy, so the amount found first only grows in the caller's favour
// in between: the writer finds at least the space it measured, the reader at least the bytes.
#pragma once

#include "base/threads/mutex.h"

#include <cstdint>

class RingBuffer {
  public:
    // A zero-filled block of size bytes (size 0 or a failed allocation: a ring that holds nothing).
    explicit RingBuffer(uint32_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // The block's size in bytes: 0 when it was refused (or asked of size 0).
    uint64_t Capacity() const { return m_size; }
    // Bytes waiting to be read.
    uint32_t Available();
    // Bytes that a write can take now.
    uint32_t Space();
    // Copies up to n waiting bytes to destination, oldest first: the bytes copied.
    uint32_t Read(void* destination, uint32_t n);
    // Copies as many of the n bytes as fit, in whole units of unit bytes (1 or more): the bytes copied.
    // What does not fit is dropped.
    [[nodiscard]] uint32_t Write(const void* source, uint32_t n, uint32_t unit = 1);

  private:
    Mutex m_mutex{"QXRingBufferMutex"};
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};
