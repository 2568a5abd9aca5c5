// The bytes a stream connection owes its peer. Sends never wait for the socket: what it does not take
// at once waits here, in order, and goes out as the socket drains, so a frame or packet reaches the
// peer whole and later sends never overtake it. The queue is bounded: a send that would take a queue
// that holds bytes past kSocketSendQueueLimit is refused before any byte of it is queued, and the
// connection then takes no more sends and ends once what was queued has gone out, rather than fill
// memory for a peer that stopped reading. An empty queue takes a send of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kSocketSendQueueLimit = size_t{16} << 20;

class SendQueue {
  public:
    bool Empty() const { return m_sent == m_bytes.size(); }
    size_t Size() const { return m_bytes.size() - m_sent; }
    // Whether a send of size more bytes is refused: it would take a queue that holds bytes past the limit.
    bool Refuses(size_t size) const { return !Empty() && Size() + size > kSocketSendQueueLimit; }
    void Append(const void* bytes, size_t size);
    // Room for size more bytes at the end of the queue, to be written by the caller.
    uint8_t* AppendRoom(size_t size);
    // Hands what waits to write(bytes, size), which answers the count taken, 0 when the socket takes
    // nothing now, or a negative value when the connection broke; false on such a break.
    template <typename Write> [[nodiscard]] bool Flush(Write&& write);
    void Clear();

  private:
    static constexpr size_t kPiece = size_t{1} << 20; // the most handed to one write
    std::vector<uint8_t> m_bytes; // waiting bytes are [m_sent, end)
    size_t m_sent = 0;
};

template <typename Write> bool SendQueue::Flush(Write&& write) {
    while (!Empty()) {
        const size_t piece = Size() < kPiece ? Size() : kPiece;
        const int64_t taken = write(m_bytes.data() + m_sent, static_cast<int32_t>(piece));
        if (taken < 0) return false;
        if (taken == 0) return true;
        m_sent += static_cast<size_t>(taken);
    }
    Clear();
    return true;
}
