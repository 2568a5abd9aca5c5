// The engine's packet framing and the fixed messages of its connection handshake.
//
// A packet is a 12-byte little-endian header {0xDEADC0DE, 12, payload size} and the payload. A stream
// is split back into pieces by that header: a whole packet, a whole debugger packet {0xBE11C0DE, 44,
// total size, ...}, or raw data (anything else, and any rest shorter than 12 bytes: all remaining
// bytes as one piece). A header whose payload size is negative, or whose total does not fit in 32
// signed bits, does not start a packet: its bytes are raw data. An incomplete packet waits in the
// stream's remainder for the rest. On a stream of the engine's framing so does a rest shorter than 12
// bytes that begins like a header (the transport may cut a header anywhere); any other short rest, and
// every short rest of a raw stream (whose peer sends what it likes), is raw data.
//
// Handshake: the server sends the 18-byte greeting, the client answers with 16 bytes {two answer
// words, 16, any word}, the server replies with 12 bytes {two reply words, 12}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketHeaderWord = 44;

constexpr int32_t kHandshakeGreetingSize = 18;
extern const uint8_t kHandshakeGreeting[kHandshakeGreetingSize]; // 17 characters and the zero
constexpr uint32_t kHandshakeAnswerWord1 = 0xCAFEBABE;
constexpr uint32_t kHandshakeAnswerWord2 = 0xDEAFBEAD;
constexpr uint32_t kHandshakeAnswerSize = 16;
constexpr uint32_t kHandshakeReplyWord1 = 0xF00DBEEB;
constexpr uint32_t kHandshakeReplyWord2 = 0xC0DEFACE;
constexpr uint32_t kHandshakeReplySize = 12;
// The text sent to a client refused for want of room (6 bytes, no zero).
constexpr int32_t kServerGoodbyeSize = 6;
extern const char kServerGoodbye[kServerGoodbyeSize + 1];

inline uint32_t NetPacket_ReadWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline void NetPacket_WriteWord(uint8_t* bytes, uint32_t word) {
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    bytes[2] = static_cast<uint8_t>(word >> 16);
    bytes[3] = static_cast<uint8_t>(word >> 24);
}
// Writes the packet header for a payload of size bytes.
void NetPacket_WriteHeader(uint8_t* header, int32_t size);

// The full length of the packet that starts the bytes (engine or debugger packet; 12 for fewer bytes
// that begin like a header when framed), or -1 when the bytes do not start one (another start, a
// negative or oversized length, fewer than 12 bytes of a raw stream).
int64_t NetPacket_Length(const uint8_t* bytes, size_t size, bool framed);
// Whether the bytes (at least 12) hold an engine packet header: where its payload starts is 12, and
// *payloadSize its size (cut to the bytes there).
bool NetPacket_IsEnginePacket(const uint8_t* bytes, size_t size, int32_t* payloadSize);
// Whether the bytes are the handshake answer: the two answer words and the size 16.
bool NetPacket_IsHandshakeAnswer(const uint8_t* bytes, size_t size);
// The 16-byte answer and the 12-byte reply.
void NetPacket_MakeHandshakeAnswer(uint8_t* answer);
void NetPacket_MakeHandshakeReply(uint8_t* reply);

// The splitting of a byte stream into pieces, with the remainder that an incomplete packet leaves.
class PacketStream {
  public:
    // Splits the kept remainder followed by the bytes into pieces and calls piece(bytes, size) for
    // each, in order; piece answers false to stop (the rest is then dropped). An incomplete packet
    // at the end is kept (framed: the stream carries the engine's framing, see above).
    template <typename Piece> void Feed(const uint8_t* bytes, size_t size, bool framed, Piece&& piece);
    size_t Held() const { return m_held.size(); }
    const uint8_t* HeldBytes() const { return m_held.data(); }
    // Keeps bytes as the remainder / adds bytes after it in place.
    void Keep(const uint8_t* bytes, size_t size) { m_held.assign(bytes, bytes + size); }
    void Append(const uint8_t* bytes, size_t size) { m_held.insert(m_held.end(), bytes, bytes + size); }
    void Clear() { m_held.clear(); }

  private:
    std::vector<uint8_t> m_held;
};

template <typename Piece> void PacketStream::Feed(const uint8_t* bytes, size_t size, bool framed, Piece&& piece) {
    // With a remainder the new bytes are appended to it in place (a large packet arriving in many
    // reads is never copied again), and what was taken is cut off its front afterwards.
    const bool held = !m_held.empty();
    if (held) {
        m_held.insert(m_held.end(), bytes, bytes + size);
        bytes = m_held.data();
        size = m_held.size();
    }
    size_t at = 0;
    while (at < size) {
        const int64_t length = NetPacket_Length(bytes + at, size - at, framed);
        if (length > static_cast<int64_t>(size - at)) break;
        const size_t take = length < 0 ? size - at : static_cast<size_t>(length);
        if (!piece(bytes + at, static_cast<int32_t>(take))) {
            m_held.clear();
            return;
        }
        at += take;
    }
    if (held)
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(at));
    else
        m_held.assign(bytes + at, bytes + size);
}
