// WebSocket frames (RFC 6455) and the server side of the upgrade.
//
// Frames written here are final frames, unmasked unless asked: byte 0 is 0x80 | opcode, byte 1 the
// length (126 + 16 bits, or 127 + 64 bits, most significant first, for longer payloads), then the
// payload. The reader takes the frames a client sends (masked or not) and assembles messages split
// over continuation frames; pings are handed out so that the caller answers them with a pong. A frame
// or message above kWebSocketMaxMessage bytes is refused (the connection is to be dropped).
//
// The upgrade reads one HTTP request: the lines "Upgrade" (value beginning "websocket"), "Connection"
// (value containing "Upgrade") and "Sec-WebSocket-Key" are required, names compared with their case;
// a value starts two characters after the line's first colon (empty when that is past the line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t kWebSocketMaxMessage = 64u << 20;

enum WebSocketOpcode : int32_t {
    kWsContinuation = 0,
    kWsText = 1,
    kWsBinary = 2,
    kWsClose = 8,
    kWsPing = 9,
    kWsPong = 10,
};

// Writes one final frame of a text (1) or binary (2) message. When *capacity is too small, stores the
// size needed there and answers false without writing; else stores the frame's size and answers true.
// A masked frame gets a mask key from the system's random source (drawn a batch at a time per thread),
// and its payload is masked as it is copied.
[[nodiscard]] bool WebSocket_WriteFrame(uint8_t* block, int64_t* capacity, const void* payload, int64_t size, bool masked,
                          bool text);
// The same for any opcode.
bool WebSocket_WriteFrameOpcode(uint8_t* block, int64_t* capacity, int32_t opcode, const void* payload,
                                int64_t size, bool masked);
// The size of a frame of that payload (header, mask key when masked, payload).
int64_t WebSocket_FrameSize(int64_t size, bool masked);
// Writes the header of one final unmasked frame of a payload of size bytes (at most
// kWebSocketMaxHeader bytes) and answers its length; the payload goes right behind it.
int32_t WebSocket_WriteFrameHeader(uint8_t* block, int32_t opcode, int64_t size);
constexpr int32_t kWebSocketMaxHeader = 10;

// Status codes of a Close frame: a normal end, and a failed connection (a frame the protocol forbids).
constexpr int32_t kWsCloseNormal = 1000;
constexpr int32_t kWsCloseProtocolError = 1002;
// Writes the payload of a Close frame with the status code (two bytes, most significant first) and
// answers its size: 0 for a code below 0, a Close without status.
int32_t WebSocket_CloseStatus(uint8_t* payload, int32_t code);

// What the reader found next.
struct WebSocketEvent {
    enum Kind {
        kNeedMore,      // no complete frame left: the rest waits for more bytes
        kMessage,       // a whole message: payload, size, text
        kPing,          // a ping: its payload, to be answered by a pong
        kClose,         // a close frame: closeCode is -1 without payload; the rest of the bytes is dropped
        kUnknownOpcode, // opcode, firstByte, bytesLeft; the rest of the bytes is dropped
        kTooLarge,      // a frame or message above the cap
    };
    Kind kind = kNeedMore;
    const uint8_t* payload = nullptr;
    size_t size = 0;
    bool text = false;
    int32_t closeCode = -1;
    int32_t opcode = 0;
    int32_t firstByte = 0;
    int64_t bytesLeft = 0;
};

// The frames received on one connection: the received bytes not yet taken (an incomplete frame waits
// there for its rest) and the message being assembled. Bytes come in by Feed (copied), or are read
// straight into the reader's own block: Reserve hands out room behind the bytes held, Commit counts
// what was written there. Next unmasks payloads in place. Payload pointers of an event stay valid until
// the next Feed, Reserve or Next.
class WebSocketFrameReader {
  public:
    void Feed(const uint8_t* bytes, size_t size);
    // Room for at least minimum bytes behind the bytes held (*room: how many fit there).
    uint8_t* Reserve(size_t minimum, size_t* room);
    // Counts count bytes written into the room that Reserve handed out.
    void Commit(size_t count);
    WebSocketEvent Next();
    void Clear();
    size_t Held() const { return m_end - m_offset; }

  private:
    std::vector<uint8_t> m_input; // bytes held are [m_offset, m_end); the rest is room
    size_t m_offset = 0;
    size_t m_end = 0;
    std::vector<uint8_t> m_message;
    bool m_text = false;
    bool m_completed = false; // the message block was handed out whole
};

// The accept value of a key: base64 of the SHA-1 of the key and the protocol's GUID.
std::string WebSocket_AcceptValue(const std::string& key);
// Checks an upgrade request: null and the key in *key when it is acceptable, else the failure text
// ("first packet isn't a HTTP request", "'Upgrade' is not 'websocket'", ...).
const char* WebSocket_CheckUpgrade(const uint8_t* bytes, size_t size, std::string* key);
// The 101 response for a key.
std::string WebSocket_UpgradeResponse(const std::string& key);
