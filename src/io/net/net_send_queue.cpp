#include "io/net/net_send_queue.h"

#include <cstring>

uint8_t* SendQueue::AppendRoom(size_t size) {
    // What went out is cut off the front only when it outweighs what waits, so a queue that keeps
    // draining is not moved on every append.
    if (m_sent > 0 && m_sent >= Size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_sent));
        m_sent = 0;
    }
    const size_t at = m_bytes.size();
    m_bytes.resize(at + size);
    return m_bytes.data() + at;
}

void SendQueue::Append(const void* bytes, size_t size) {
    if (size > 0) std::memcpy(AppendRoom(size), bytes, size);
}

void SendQueue::Clear() {
    m_bytes.clear();
    m_sent = 0;
}
