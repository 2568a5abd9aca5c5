#include "io/net/websocket_frame.h"

#include <cstdlib>
#include <cstring>

namespace {

uint64_t ReadBigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// XORs the bytes with the mask key, key byte i & 3 on byte i: eight bytes at a time, then the rest.
void ApplyMask(uint8_t* bytes, uint64_t size, const uint8_t* key) {
    uint64_t wide;
    uint8_t pattern[8];
    for (int i = 0; i < 8; ++i)
        pattern[i] = key[i & 3];
    std::memcpy(&wide, pattern, 8);
    uint64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word ^= wide;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < size; ++i)
        bytes[i] ^= key[i & 3];
}

} // namespace

int64_t WebSocket_FrameSize(int64_t size, bool masked) {
    const int64_t header = size <= 125 ? 2 : size <= 65535 ? 4 : 10;
    return header + (masked ? 4 : 0) + size;
}

bool WebSocket_WriteFrameOpcode(uint8_t* block, int64_t* capacity, int32_t opcode, const void* payload,
                                int64_t size, bool masked) {
    const int64_t needed = WebSocket_FrameSize(size, masked);
    if (*capacity < needed) {
        *capacity = needed;
        return false;
    }
    uint8_t* out = block;
    *out++ = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t maskBit = masked ? 0x80 : 0;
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
    if (size > 0) std::memcpy(out + (masked ? 4 : 0), payload, static_cast<size_t>(size));
    if (masked) {
        const uint32_t key = arc4random();
        std::memcpy(out, &key, 4);
        ApplyMask(out + 4, static_cast<uint64_t>(size), out);
    }
    *capacity = needed;
    return true;
}

bool WebSocket_WriteFrame(uint8_t* block, int64_t* capacity, const void* payload, int64_t size, bool masked,
                          bool text) {
    return WebSocket_WriteFrameOpcode(block, capacity, text ? kWsText : kWsBinary, payload, size, masked);
}

void WebSocketFrameReader::Feed(const uint8_t* bytes, size_t size) {
    if (m_offset == m_input.size()) {
        m_input.clear();
        m_offset = 0;
    } else if (m_offset > 0) {
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_offset));
        m_offset = 0;
    }
    m_input.insert(m_input.end(), bytes, bytes + size);
}

void WebSocketFrameReader::Clear() {
    m_input.clear();
    m_offset = 0;
    m_message.clear();
    m_text = false;
}

WebSocketEvent WebSocketFrameReader::Next() {
    WebSocketEvent event;
    if (m_completed) {
        m_message.clear();
        m_completed = false;
    }
    while (m_offset < m_input.size()) {
        uint8_t* frame = m_input.data() + m_offset;
        const size_t left = m_input.size() - m_offset;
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
            m_input.clear();
            m_offset = 0;
            return event;
        }
        if (left < 2 + lengthBytes) return event;
        const uint64_t length = lengthBytes == 0 ? shortLength : ReadBigEndian(frame + 2, static_cast<int>(lengthBytes));
        if (length > kWebSocketMaxMessage ||
            (opcode == kWsContinuation && m_message.size() + length > kWebSocketMaxMessage)) {
            event.kind = WebSocketEvent::kTooLarge;
            return event;
        }
        if (left < header || left - header < length) return event;
        uint8_t* payload = frame + header;
        if (masked) {
            ApplyMask(payload, length, frame + header - 4);
        }
        m_offset += header + static_cast<size_t>(length);
        switch (opcode) {
        case kWsClose:
            event.kind = WebSocketEvent::kClose;
            event.closeCode = length >= 2 ? static_cast<int32_t>(payload[0] << 8 | payload[1]) : -1;
            m_input.clear();
            m_offset = 0;
            return event;
        case kWsPing:
            event.kind = WebSocketEvent::kPing;
            event.payload = payload;
            event.size = static_cast<size_t>(length);
            return event;
        case kWsPong: continue;
        default: break;
        }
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
