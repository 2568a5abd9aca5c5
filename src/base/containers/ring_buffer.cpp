/*
 * Copies bytes through a circular block between two indices. Read and Write measure through
 * Available and Space, which lock and unlock the mutex themselves, and then lock it again to copy
 * and move their own index.
 */
#include "base/containers/ring_buffer.h"

#include "base/memory/memory_manager.h"

#include <algorithm>
#include <cstring>

RingBuffer::RingBuffer(uint32_t size) {
    if (size > 0) m_data = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
    m_size = m_data != nullptr ? size : 0;
}

RingBuffer::~RingBuffer() {
    MemoryManager_Free(m_data);
}

uint32_t RingBuffer::Available() {
    m_mutex.Lock();
    const uint32_t bytes = m_size == 0 ? 0 : static_cast<uint32_t>((m_size + m_write - m_read) % m_size);
    m_mutex.Unlock();
    return bytes;
}

uint32_t RingBuffer::Space() {
    m_mutex.Lock();
    // One byte stays free so that full differs from empty: with size 8, read 2 and write 6, 4
    // bytes wait and 3 more fit.
    const uint32_t bytes = m_size == 0 ? 0 : static_cast<uint32_t>((m_size + m_read - m_write - 1) % m_size);
    m_mutex.Unlock();
    return bytes;
}

uint32_t RingBuffer::Read(void* destination, uint32_t n) {
    const uint32_t k = std::min(Available(), n);
    if (k == 0) return 0;
    m_mutex.Lock();
    auto* out = static_cast<uint8_t*>(destination);
    // The copy splits at the block's end: size 8, m_read 6 and k 4 take 2 bytes from offset 6,
    // then 2 from offset 0.
    const uint32_t first = std::min<uint32_t>(k, static_cast<uint32_t>(m_size - m_read));
    std::memcpy(out, m_data + m_read, first);
    std::memcpy(out + first, m_data, k - first);
    m_read = static_cast<uint32_t>((m_read + k) % m_size);
    m_mutex.Unlock();
    return k;
}

uint32_t RingBuffer::Write(const void* source, uint32_t n, uint32_t unit) {
    uint32_t k = std::min(Space(), n);
    if (unit > 1) k -= k % unit;
    if (k == 0) return 0;
    m_mutex.Lock();
    const auto* in = static_cast<const uint8_t*>(source);
    const uint32_t first = std::min<uint32_t>(k, static_cast<uint32_t>(m_size - m_write));
    std::memcpy(m_data + m_write, in, first);
    std::memcpy(m_data, in + first, k - first);
    m_write = static_cast<uint32_t>((m_write + k) % m_size);
    m_mutex.Unlock();
    return k;
}
