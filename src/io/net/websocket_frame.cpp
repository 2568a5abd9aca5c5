#include "io/net/websocket_frame.h"

#include "builtins/base64.h"
#include "builtins/sha1.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

uint64_t ReadBigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool StartsWith(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool Contains(const char* text, size_t length, const char* part) {
    const size_t n = std::strlen(part);
    for (size_t i = 0; i + n <= length; ++i)
        if (std::memcmp(text + i, part, n) == 0) return true;
    return false;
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
        for (int64_t i = 0; i < size; ++i)
            out[4 + i] ^= out[i & 3];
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
            const uint8_t* key = frame + header - 4;
            for (uint64_t i = 0; i < length; ++i)
                payload[i] ^= key[i & 3];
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

std::string WebSocket_AcceptValue(const std::string& key) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, key.data(), static_cast<uint32_t>(key.size()));
    SHA1_Update(&context, kGuid, static_cast<uint32_t>(std::strlen(kGuid)));
    SHA1_Final(&context);
    uint8_t digest[20];
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            digest[i * 4 + b] = static_cast<uint8_t>(context.hash[i] >> (24 - 8 * b));
    char text[32];
    Base64_Encode(digest, sizeof digest, text, sizeof text);
    return text;
}

const char* WebSocket_CheckUpgrade(const uint8_t* bytes, size_t size, std::string* key) {
    const char* request = reinterpret_cast<const char*>(bytes);
    if (size < 4 || std::memcmp(request, "GET", 3) != 0) return "first packet isn't a HTTP request";
    bool upgrade = false, connection = false, haveKey = false;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && request[end] != '\r' && request[end] != '\n')
            ++end;
        const char* line = request + at;
        const size_t length = end - at;
        at = end;
        if (at < size && request[at] == '\r') {
            ++at;
            if (at < size && request[at] == '\n') ++at;
        } else if (at < size && request[at] == '\n') {
            ++at;
        }
        const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
        if (colon == nullptr) continue;
        const size_t nameLength = static_cast<size_t>(colon - line);
        const size_t valueStart = nameLength + 2;
        const char* value = line + (valueStart <= length ? valueStart : length);
        const size_t valueLength = valueStart <= length ? length - valueStart : 0;
        const std::string name(line, nameLength);
        if (name == "Upgrade") {
            if (!StartsWith(value, valueLength, "websocket")) return "'Upgrade' is not 'websocket'";
            upgrade = true;
        } else if (name == "Connection") {
            if (!Contains(value, valueLength, "Upgrade")) return "'Connection' does not contain 'Upgrade'";
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            key->assign(value, valueLength);
            haveKey = true;
        }
    }
    if (!haveKey) return "'Sec-WebSocket-Key' was not sent";
    if (!connection) return "'Connection' was not sent";
    if (!upgrade) return "'Upgrade' was not sent";
    return nullptr;
}

std::string WebSocket_UpgradeResponse(const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           WebSocket_AcceptValue(key) + "\r\n\r\n";
}
