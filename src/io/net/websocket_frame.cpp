/*
 * Builds WebSocket frames in blocks the caller owns, and takes received bytes apart into events. A
 * frame is sized first, then its header, mask key and payload are laid down in that order.
 * Received bytes enter through Reserve and Commit (Feed does both), and Next is then called until
 * it answers kNeedMore, moving m_offset towards m_end. Unsplit messages are handed out straight
 * from the input block and split ones from m_message, so an event must be used up before the
 * reader is called again.
 */
#include "io/net/websocket_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Mask keys drawn from the system's random source at a time; the system call is taken once per batch.
constexpr size_t kMaskKeyBatch = 64;

uint64_t ReadBigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The counter starts at the batch size, so a thread's first call fills its keys; later the batch
// is drawn anew once all 64 are used. Both are per thread, so no lock is needed.
uint32_t NextMaskKey() {
    thread_local uint32_t keys[kMaskKeyBatch];
    thread_local size_t next = kMaskKeyBatch;
    if (next == kMaskKeyBatch) {
        arc4random_buf(keys, sizeof keys);
        next = 0;
    }
    return keys[next++];
}

using MaskLanes = uint64_t __attribute__((vector_size(32)));

// out[i] = in[i] ^ key[i & 3] (out may be in): 32 bytes at a time, then 8, then the rest.
void MaskBytes(uint8_t* out, const uint8_t* in, uint64_t size, const uint8_t* key) {
    uint8_t pattern[8];
    for (int i = 0; i < 8; ++i)
        pattern[i] = key[i & 3];
    uint64_t word;
    // Copied as bytes, so the word holds the key in memory order whatever the machine's byte
    // order. The wide steps are multiples of 4, which keeps key[i & 3] in phase for the tail.
    std::memcpy(&word, pattern, 8);
    const MaskLanes lanes = {word, word, word, word};
    uint64_t i = 0;
    for (; i + 32 <= size; i += 32) {
        MaskLanes chunk;
        std::memcpy(&chunk, in + i, 32);
        chunk ^= lanes;
        std::memcpy(out + i, &chunk, 32);
    }
    for (; i + 8 <= size; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, in + i, 8);
        chunk ^= word;
        std::memcpy(out + i, &chunk, 8);
    }
    for (; i < size; ++i)
        out[i] = in[i] ^ key[i & 3];
}

// The header without the mask key; its length.
int32_t WriteHeader(uint8_t* block, int32_t opcode, int64_t size, bool masked) {
    uint8_t* out = block;
    *out++ = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t maskBit = masked ? 0x80 : 0;
    // A payload of 300 bytes gives 126, 0x01, 0x2C behind the opcode byte. These limits must match
    // those in WebSocket_FrameSize, by which the block was sized.
    if (size <= 125) {
        *out++ = static_cast<uint8_t>(maskBit | size);
    } else if (size <= 65535) {
        *out++ = static_cast<uint8_t>(maskBit | 126);
        *out++ = static_cast<uint8_t>(size >> 8);
        *out++ = static_cast<uint8_t>(size);
    } else {
        *out++ = static_cast<uint8_t>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            *out++ = static_cast<uint8_t>(static_cast<uint64_t>(size) >> shift);
    }
    return static_cast<int32_t>(out - block);
}

} // namespace

// For 300 masked bytes: 4 of header, 4 of key and the payload, 308 in all.
int64_t WebSocket_FrameSize(int64_t size, bool masked) {
    const int64_t header = size <= 125 ? 2 : size <= 65535 ? 4 : 10;
    return header + (masked ? 4 : 0) + size;
}

int32_t WebSocket_WriteFrameHeader(uint8_t* block, int32_t opcode, int64_t size) {
    return WriteHeader(block, opcode, size, false);
}

int32_t WebSocket_CloseStatus(uint8_t* payload, int32_t code) {
    // The reader reports a Close without status as -1, so handing that code on answers it in kind,
    // with payload left unwritten. 1000 becomes 0x03, 0xE8.
    if (code < 0) return 0;
    payload[0] = static_cast<uint8_t>(code >> 8);
    payload[1] = static_cast<uint8_t>(code);
    return 2;
}

bool WebSocket_WriteFrameOpcode(uint8_t* block, int64_t* capacity, int32_t opcode, const void* payload,
                                int64_t size, bool masked) {
    const int64_t needed = WebSocket_FrameSize(size, masked);
    // A caller can pass a capacity of 0 to learn the size, then call again with a block that
    // large.
    if (*capacity < needed) {
        *capacity = needed;
        return false;
    }
    uint8_t* out = block + WriteHeader(block, opcode, size, masked);
    if (masked) {
        const uint32_t key = NextMaskKey();
        std::memcpy(out, &key, 4);
        if (size > 0) MaskBytes(out + 4, static_cast<const uint8_t*>(payload), static_cast<uint64_t>(size), out);
    } else if (size > 0) {
        std::memcpy(out, payload, static_cast<size_t>(size));
    }
    *capacity = needed;
    return true;
}

bool WebSocket_WriteFrame(uint8_t* block, int64_t* capacity, const void* payload, int64_t size, bool masked,
                          bool text) {
    return WebSocket_WriteFrameOpcode(block, capacity, text ? kWsText : kWsBinary, payload, size, masked);
}

uint8_t* WebSocketFrameReader::Reserve(size_t minimum, size_t* room) {
    // With nothing held, the block is filled from its start again and no bytes need moving.
    if (m_offset == m_end) {
        m_offset = m_end = 0;
    } else if (m_offset > 0 && m_input.size() - m_end < minimum) {
        // The bytes held (the start of a frame) move to the front before the block grows.
        std::memmove(m_input.data(), m_input.data() + m_offset, m_end - m_offset);
        m_end -= m_offset;
        m_offset = 0;
    }
    // Doubling keeps repeated growth cheap. Growing can move the block, which is one reason
    // payload pointers end here.
    if (m_input.size() - m_end < minimum) m_input.resize(std::max(m_end + minimum, m_input.size() * 2));
    *room = m_input.size() - m_end;
    return m_input.data() + m_end;
}

void WebSocketFrameReader::Commit(size_t count) {
    m_end += count;
}

void WebSocketFrameReader::Feed(const uint8_t* bytes, size_t size) {
    size_t room = 0;
    uint8_t* at = Reserve(size, &room);
    if (size > 0) std::memcpy(at, bytes, size);
    Commit(size);
}

void WebSocketFrameReader::Clear() {
    m_input.clear();
    m_input.shrink_to_fit();
    m_offset = m_end = 0;
    m_message.clear();
    m_text = false;
}

WebSocketEvent WebSocketFrameReader::Next() {
    WebSocketEvent event;
    if (m_completed) {
        m_message.clear();
        m_completed = false;
    }
    while (m_offset < m_end) {
        uint8_t* frame = m_input.data() + m_offset;
        const size_t left = m_end - m_offset;
        // On each of the returns for missing bytes m_offset stays put, so the next call parses the
        // same frame from its first byte.
        if (left < 2) return event;
        const int32_t opcode = frame[0] & 0x0F;
        const bool final = (frame[0] & 0x80) != 0;
        const bool masked = (frame[1] & 0x80) != 0;
        const uint32_t shortLength = frame[1] & 0x7F;
        const size_t lengthBytes = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
        const size_t header = 2 + lengthBytes + (masked ? 4 : 0);
        const bool known = opcode <= kWsBinary || opcode == kWsClose || opcode == kWsPing || opcode == kWsPong;
        if (!known) {
            event.kind = WebSocketEvent::kUnknownOpcode;
            event.opcode = opcode;
            event.firstByte = frame[0];
            event.bytesLeft = static_cast<int64_t>(left);
            m_offset = m_end = 0;
            return event;
        }
        if (left < 2 + lengthBytes) return event;
        const uint64_t length = lengthBytes == 0 ? shortLength : ReadBigEndian(frame + 2, static_cast<int>(lengthBytes));
        // Tested before the payload has arrived, so a header claiming too much is refused without
        // buffering for it. The frame's own length is checked first, which keeps the sum from
        // overflowing. m_offset isn't moved, so the same event would come again until Clear.
        if (length > kWebSocketMaxMessage ||
            (opcode == kWsContinuation && m_message.size() + length > kWebSocketMaxMessage)) {
            event.kind = WebSocketEvent::kTooLarge;
            return event;
        }
        if (left < header || left - header < length) return event;
        uint8_t* payload = frame + header;
        // Reached once per frame, when it is whole: unmasking a partial frame would flip its bytes
        // back on the next try.
        if (masked) {
            MaskBytes(payload, payload, length, frame + header - 4);
        }
        m_offset += header + static_cast<size_t>(length);
        switch (opcode) {
        case kWsClose:
            event.kind = WebSocketEvent::kClose;
            event.closeCode = length >= 2 ? static_cast<int32_t>(payload[0] << 8 | payload[1]) : -1;
            m_offset = m_end = 0;
            return event;
        case kWsPing:
            event.kind = WebSocketEvent::kPing;
            event.payload = payload;
            event.size = static_cast<size_t>(length);
            return event;
        // Taken without an event; the loop goes on with the next frame.
        case kWsPong: continue;
        default: break;
        }
        // A continuation keeps the type set by the message's first frame.
        if (opcode == kWsText) m_text = true;
        if (opcode == kWsBinary) m_text = false;
        if (final && opcode != kWsContinuation) {
            event.kind = WebSocketEvent::kMessage;
            event.payload = payload;
            event.size = static_cast<size_t>(length);
            event.text = m_text;
            return event;
        }
        if (opcode != kWsContinuation) m_message.clear();
        m_message.insert(m_message.end(), payload, payload + length);
        if (final) {
            // The assembled message is handed out; it is emptied at the next frame that starts one.
            event.kind = WebSocketEvent::kMessage;
            event.payload = m_message.data();
            event.size = m_message.size();
            event.text = m_text;
            m_completed = true;
            return event;
        }
    }
    return event;
}
